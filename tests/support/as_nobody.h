#pragma once
// Acting as another user in a forked child: only root can become nobody.
#include <grp.h>
#include <unistd.h>

// Drops every group and becomes nobody; false where the process may not.
inline bool BecomeNobody() {
    constexpr uid_t kNobody = 65534;
    constexpr gid_t kNoGroup = 65534;
    return setgroups(0, nullptr) == 0 && setgid(kNoGroup) == 0 && setuid(kNobody) == 0;
}
