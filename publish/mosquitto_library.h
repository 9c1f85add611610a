// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

#pragma once

#include <QString>

#include <mosquitto.h>

// libmosquitto, loaded the first time something publishes rather than when the program starts.
// Behind it come OpenSSL's libraries, and loading them costs every start a few milliseconds (about
// a tenth of a bare Qt window's start-up) for a feature that is off unless a broker is set.
//
// The library wants one mosquitto_lib_init() before its first client and one
// mosquitto_lib_cleanup() after its last: load() does the first, and the cleanup runs when the
// process exits. The header gives the functions' types; the calls go through the pointers here.
class MosquittoLibrary
{
public:
    // The library, loaded and initialised on the first call (from any thread); null when it cannot
    // be loaded, with the reason in `error`.
    static const MosquittoLibrary *load(QString *error = nullptr);

    MosquittoLibrary(const MosquittoLibrary &) = delete;
    MosquittoLibrary &operator=(const MosquittoLibrary &) = delete;

    decltype(&::mosquitto_new) newClient = nullptr;
    decltype(&::mosquitto_destroy) destroy = nullptr;
    decltype(&::mosquitto_threaded_set) threadedSet = nullptr;
    decltype(&::mosquitto_max_inflight_messages_set) maxInflightMessagesSet = nullptr;
    decltype(&::mosquitto_int_option) intOption = nullptr;
    decltype(&::mosquitto_tls_set) tlsSet = nullptr;
    decltype(&::mosquitto_username_pw_set) usernamePasswordSet = nullptr;
    decltype(&::mosquitto_will_set) willSet = nullptr;
    decltype(&::mosquitto_connect_callback_set) connectCallbackSet = nullptr;
    decltype(&::mosquitto_publish_callback_set) publishCallbackSet = nullptr;
    decltype(&::mosquitto_log_callback_set) logCallbackSet = nullptr;
    decltype(&::mosquitto_connect_async) connectAsync = nullptr;
    decltype(&::mosquitto_reconnect_async) reconnectAsync = nullptr;
    decltype(&::mosquitto_disconnect) disconnect = nullptr;
    decltype(&::mosquitto_loop) loop = nullptr;
    decltype(&::mosquitto_publish) publish = nullptr;
    decltype(&::mosquitto_subscribe) subscribe = nullptr;
    decltype(&::mosquitto_message_callback_set) messageCallbackSet = nullptr;
    decltype(&::mosquitto_strerror) strerror = nullptr;
    decltype(&::mosquitto_connack_string) connackString = nullptr;
    decltype(&::mosquitto_validate_utf8) validateUtf8 = nullptr;
    decltype(&::mosquitto_pub_topic_check2) pubTopicCheck2 = nullptr;

private:
    MosquittoLibrary() = default;
    ~MosquittoLibrary();
    // Loads the file and finds every function; empty, or why the library cannot be used.
    QString open();

    decltype(&::mosquitto_lib_cleanup) m_cleanup = nullptr;
};
