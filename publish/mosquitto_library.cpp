// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#include "mosquitto_library.h"

#include <QLibrary>

#include <type_traits>

// The object and the result of open() are function-local statics, so open() runs once, on the
// first call, and C++ makes that first run thread-safe. A failure is kept as well: the load is
// never tried again, and every later call returns null with the same reason.
const MosquittoLibrary *MosquittoLibrary::load(QString *error)
{
    // Loaded once, thread-safely; kept until the process exits, when the cleanup runs.
    static MosquittoLibrary library;
    static const QString failure = library.open();
    if (failure.isEmpty())
        return &library;
    if (error)
        *error = QStringLiteral("The MQTT library could not be loaded: %1").arg(failure);
    return nullptr;
}

QString MosquittoLibrary::open()
{
    // The run-time library, not the development link: libmosquitto.so.1, mosquitto.dll,
    // libmosquitto.1.dylib. It stays loaded after `file` goes.
    QLibrary file(QStringLiteral("mosquitto"), 1);
    if (!file.load())
        return file.errorString();
    QString missing;
    // Casts each looked-up symbol to the type of the pointer it fills, taken from the pointer
    // itself. Only the first name that is not found is recorded, so the message names one function
    // even when several are absent.
    const auto resolve = [&file, &missing](auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(file.resolve(name));
        if (!function && missing.isEmpty())
            missing = QString::fromLatin1(name);
    };
    resolve(newClient, "mosquitto_new");
    resolve(destroy, "mosquitto_destroy");
    resolve(threadedSet, "mosquitto_threaded_set");
    resolve(maxInflightMessagesSet, "mosquitto_max_inflight_messages_set");
    resolve(intOption, "mosquitto_int_option");
    resolve(tlsSet, "mosquitto_tls_set");
    resolve(usernamePasswordSet, "mosquitto_username_pw_set");
    resolve(willSet, "mosquitto_will_set");
    resolve(connectCallbackSet, "mosquitto_connect_callback_set");
    resolve(publishCallbackSet, "mosquitto_publish_callback_set");
    resolve(logCallbackSet, "mosquitto_log_callback_set");
    resolve(connectAsync, "mosquitto_connect_async");
    resolve(reconnectAsync, "mosquitto_reconnect_async");
    resolve(disconnect, "mosquitto_disconnect");
    resolve(loop, "mosquitto_loop");
    resolve(publish, "mosquitto_publish");
    resolve(subscribe, "mosquitto_subscribe");
    resolve(messageCallbackSet, "mosquitto_message_callback_set");
    resolve(strerror, "mosquitto_strerror");
    resolve(connackString, "mosquitto_connack_string");
    resolve(validateUtf8, "mosquitto_validate_utf8");
    resolve(pubTopicCheck2, "mosquitto_pub_topic_check2");
    // init and cleanup are held in locals, not members; only cleanup is kept, and only after init
    // has run.
    decltype(&::mosquitto_lib_init) init = nullptr;
    resolve(init, "mosquitto_lib_init");
    decltype(&::mosquitto_lib_cleanup) cleanup = nullptr;
    resolve(cleanup, "mosquitto_lib_cleanup");
    // Returns before init(), so m_cleanup stays null and the destructor calls nothing for a
    // library that was never initialised.
    if (!missing.isEmpty())
        return QStringLiteral("%1 has no %2 (version 2.0 or later is needed)").arg(file.fileName(), missing);
    init();
    m_cleanup = cleanup; // only a library that was initialised is cleaned up
    return {};
}

MosquittoLibrary::~MosquittoLibrary()
{
    // Null when open() failed; otherwise this runs once, as the static instance is destroyed at
    // process exit.
    if (m_cleanup)
        m_cleanup();
}
