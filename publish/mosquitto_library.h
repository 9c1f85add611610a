#pragma once

// libmosquitto wants one mosquitto_lib_init() before its first client and one
// mosquitto_lib_cleanup() after its last. Every user calls ensureInitialised(); the cleanup
// runs when the process exits.
class MosquittoLibrary
{
public:
    static void ensureInitialised();

    MosquittoLibrary(const MosquittoLibrary &) = delete;
    MosquittoLibrary &operator=(const MosquittoLibrary &) = delete;

private:
    MosquittoLibrary();
    ~MosquittoLibrary();
};
