/*
 * Turns inotify events on one path into Opened and Closed values. Watch replaces any earlier watch
 * on the same inotify descriptor, and Read drains the queue, keeping what belongs to the current
 * watch.
 */
#include "sim/open_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

OpenWatch::OpenWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

OpenWatch::~OpenWatch() {
    if (fd_ >= 0) close(fd_);
}

bool OpenWatch::Watch(const std::string& path) {
    Stop();
    if (fd_ < 0) return false;
    wd_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_CLOSE);
    return wd_ >= 0;
}

void OpenWatch::Stop() {
    if (wd_ >= 0) inotify_rm_watch(fd_, wd_);
    wd_ = -1;
}

std::vector<OpenWatch::Event> OpenWatch::Read() {
    std::vector<Event> events;
    if (fd_ < 0) return events;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        const ssize_t n = read(fd_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        // The descriptor is non-blocking, so an empty queue gives EAGAIN and ends the loop.
        if (n <= 0) break;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event e;
            std::memcpy(&e, buf + at, sizeof e);
            // A name of e.len bytes may follow the header, so the next event starts past both.
            at += static_cast<ssize_t>(sizeof e + e.len);
            // Events of a watch already replaced still drain from the queue.
            if (e.wd != wd_) continue;
            if (e.mask & IN_OPEN) events.push_back(Event::Opened);
            if (e.mask & IN_CLOSE) events.push_back(Event::Closed);
        }
    }
    return events;
}

}  // namespace sim
