#include "mosquitto_library.h"

#include <mosquitto.h>

MosquittoLibrary::MosquittoLibrary()
{
    mosquitto_lib_init();
}

MosquittoLibrary::~MosquittoLibrary()
{
    mosquitto_lib_cleanup();
}

void MosquittoLibrary::ensureInitialised()
{
    // Initialised once, thread-safely, on first use; destroyed at exit.
    static MosquittoLibrary library;
}
