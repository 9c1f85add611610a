// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026 The Instrument Monitor developers

// window_probe <program> [arguments...]
//
// Starts a program on the X display of $DISPLAY and measures how long it takes to show its first
// top-level window: prints "mapped-ms=<ms> painted-ms=<ms> cpu-ms=<ms>", the wall-clock times from
// the start to the window's map and to its first paint, and the CPU the program had used by the
// paint; then stops the program. The flood script starts the monitor and a bare Qt window this
// same way, so that their start-ups compare like with like.
//
// Without a window manager the server maps a window the moment its client asks. A Qt window has
// no background of its own, so until the program paints it shows what was on the screen before;
// the first paint is the first time its content differs from that.
//
// The probe learns of drawing in the window from the server (the DAMAGE extension) and reads the
// window's pixels only then. Reading them every millisecond instead kept the server and a CPU
// busy while the program painted, and so slowed most the programs with the most to paint.

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <dirent.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kGiveUpAfter = std::chrono::seconds(30);
// A damage report is awaited this long at most before the pixels are read anyway.
constexpr int kDamageWaitMs = 50;
constexpr int kConnectAttempts = 5; // Xvfb now and then refuses a connection under load

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of every thread of a process, in nanoseconds, from the scheduler's own accounting
// (the first field of each thread's schedstat), which is far finer than clock ticks.
long long processCpuNs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    long long total = 0;
    if (DIR *dir = opendir(tasks.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream stat(tasks + "/" + entry->d_name + "/schedstat");
            long long onCpu = 0;
            if (stat >> onCpu)
                total += onCpu;
        }
        closedir(dir);
    }
    return total;
}

struct Area
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The pixels of a drawable as 32-bit words, row after row; empty when it cannot be read.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] & 0xffffff; }
};

Image grab(xcb_connection_t *connection, xcb_drawable_t drawable, const Area &area)
{
    Image image;
    const int width = area.width;
    const int height = area.height;
    xcb_get_image_reply_t *reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(area.x), int16_t(area.y),
                      uint16_t(width), uint16_t(height), ~0u),
        nullptr);
    if (!reply)
        return image;
    const int length = xcb_get_image_data_length(reply);
    if (length == width * height * 4) { // 24-bit colour in 32-bit words, as Xvfb gives it
        image.width = width;
        image.height = height;
        image.pixels.resize(std::size_t(width) * std::size_t(height));
        std::memcpy(image.pixels.data(), xcb_get_image_data(reply), std::size_t(length));
    }
    free(reply);
    return image;
}

// Whether the part of the window in `window`, which lies at (left, top) on the screen, shows anything
// but the screen that was under it.
bool painted(const Image &window, const Image &screen, int left, int top)
{
    for (int y = 0; y < window.height; ++y) {
        for (int x = 0; x < window.width; ++x) {
            const int sx = left + x;
            const int sy = top + y;
            if (sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height)
                continue;
            if (window.at(x, y) != screen.at(sx, sy))
                return true;
        }
    }
    return false;
}

// Waits for the server to report drawing in a watched window, or for `timeoutMs`; tells which.
bool waitForDamage(xcb_connection_t *connection, uint8_t damageEvents, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (true) {
        bool reported = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            reported = reported || (event->response_type & 0x7f) == damageEvents + XCB_DAMAGE_NOTIFY;
            free(event);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (reported)
            return true;
        if (left <= 0 || poll(&watch, 1, int(left)) <= 0)
            return false;
    }
}

xcb_connection_t *connect()
{
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(connection))
            return connection;
        xcb_disconnect(connection);
        usleep(50'000);
    }
    return nullptr;
}

void stop(pid_t child)
{
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_probe <program> [arguments...]\n");
        return 2;
    }
    xcb_connection_t *connection = connect();
    if (!connection) {
        std::fprintf(stderr, "window_probe: cannot open the display\n");
        return 1;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t root = screen->root;
    const Image before = grab(connection, root, {0, 0, screen->width_in_pixels, screen->height_in_pixels});
    if (before.pixels.empty()) {
        std::fprintf(stderr, "window_probe: cannot read the screen (not 24-bit colour?)\n");
        return 1;
    }
    const xcb_query_extension_reply_t *damageExtension = xcb_get_extension_data(connection, &xcb_damage_id);
    if (!damageExtension || !damageExtension->present) {
        std::fprintf(stderr, "window_probe: the display has no DAMAGE extension\n");
        return 1;
    }
    const uint8_t damageEvents = damageExtension->first_event;
    free(xcb_damage_query_version_reply(
        connection, xcb_damage_query_version(connection, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION), nullptr));
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr)); // the mask is in place

    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        close(xcb_get_file_descriptor(connection));
        execvp(argv[1], argv + 1);
        std::perror("window_probe: exec");
        _exit(127);
    }
    if (child < 0) {
        std::perror("window_probe: fork");
        return 1;
    }

    auto give_up = [&](const char *why) {
        std::fprintf(stderr, "window_probe: %s: %s\n", argv[1], why);
        stop(child);
        xcb_disconnect(connection);
        return 1;
    };

    // The map.
    xcb_window_t window = XCB_NONE;
    double mappedMs = 0;
    pollfd watch{xcb_get_file_descriptor(connection), POLLIN, 0};
    while (window == XCB_NONE) {
        if (Clock::now() - start > kGiveUpAfter)
            return give_up("no window");
        while (xcb_generic_event_t *event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!map->override_redirect && window == XCB_NONE) {
                    window = map->window;
                    mappedMs = msSince(start);
                }
            }
            free(event);
        }
        if (xcb_connection_has_error(connection))
            return give_up("lost the display");
        if (waitpid(child, nullptr, WNOHANG) == child)
            return give_up("ended without showing a window");
        if (window == XCB_NONE)
            poll(&watch, 1, 100);
    }

    // The first paint.
    xcb_get_geometry_reply_t *geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    if (!geometry)
        return give_up("the window went away");
    const int left = geometry->x + geometry->border_width;
    const int top = geometry->y + geometry->border_width;
    const int width = geometry->width;
    const int height = geometry->height;
    free(geometry);
    // Whether the window shows anything new: a row and a column through its middle, or all of it.
    // A Qt window's first paint covers it whole, so the two lines tell a paint from a report of
    // drawing that changed nothing (the server reports the map, and Qt draws before it paints),
    // at a small part of the cost of reading every pixel while the program is busy painting.
    auto shows = [&](bool whole) {
        const Area parts[] = {{0, height / 2, width, 1}, {width / 2, 0, 1, height}};
        const std::vector<Area> areas = whole ? std::vector<Area>{{0, 0, width, height}}
                                                   : std::vector<Area>(std::begin(parts), std::end(parts));
        for (const Area &area : areas) {
            const Image content = grab(connection, window, area);
            if (!content.pixels.empty() && painted(content, before, left + area.x, top + area.y))
                return true;
        }
        return false;
    };
    // The server reports the first drawing after the damage is taken back; taking it back before
    // each reading means no drawing can fall between the two unheard.
    const xcb_damage_damage_t damage = xcb_generate_id(connection);
    xcb_damage_create(connection, damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    double paintedMs = 0;
    bool reported = true; // the paint may have come before the damage object
    while (true) {
        if (Clock::now() - start > kGiveUpAfter)
            return give_up("the window was never painted");
        xcb_damage_subtract(connection, damage, XCB_NONE, XCB_NONE);
        const double seenMs = msSince(start);
        // Without a report for a while, the whole window is read: a paint that missed both lines.
        if (shows(!reported)) {
            paintedMs = seenMs;
            break;
        }
        reported = waitForDamage(connection, damageEvents, kDamageWaitMs);
    }
    const double cpuMs = double(processCpuNs(child)) / 1e6;
    std::printf("mapped-ms=%.1f painted-ms=%.1f cpu-ms=%.1f\n", mappedMs, paintedMs, cpuMs);
    std::fflush(stdout);
    stop(child);
    xcb_disconnect(connection);
    return 0;
}
