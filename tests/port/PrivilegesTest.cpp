// SPDX-License-Identifier: MIT
#include "port/Privileges.h"

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr uid_t kUser = 1000;

uint32_t Capabilities(bool effective) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) {
        return ~0u;
    }
    return effective ? data[0].effective | data[1].effective
                     : data[0].permitted | data[1].permitted;
}

bool GiveRawIo() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    data[0].permitted = data[0].effective = 1u << CAP_SYS_RAWIO;
    return syscall(SYS_capset, &header, data) == 0;
}

struct SStartCase {
    const char* name;
    // Puts the process (a child of the root test) into the state a user
    // starting the program would create; false when that failed.
    std::function<bool()> start;
    // The IDs every one of real, effective and saved must end at.
    uid_t uid;
    gid_t gid;
    bool keepsCapabilities;
};

void PrintTo(const SStartCase& c, std::ostream* os) {
    *os << c.name;
}

class PrivilegesTest : public testing::TestWithParam<SStartCase> {};

// Ends the child: 0 when everything held, else the first failed check.
[[noreturn]] void Check(const SStartCase& c) {
    char arg0[] = "kestrin-cli", arg1[] = "--port=direct", arg2[] = "read", arg3[] = "out.bin";
    char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
    if (setgroups(0, nullptr) != 0 || !c.start()) {
        _exit(10);
    }
    std::string error;
    if (!DropExtraPrivileges(4, argv, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        _exit(11);
    }
    uid_t r, e, s;
    gid_t rg, eg, sg;
    if (getresuid(&r, &e, &s) != 0 || r != c.uid || e != c.uid || s != c.uid) {
        _exit(12);
    }
    if (getresgid(&rg, &eg, &sg) != 0 || rg != c.gid || eg != c.gid || sg != c.gid) {
        _exit(13);
    }
    const bool holds = Capabilities(false) != 0 || Capabilities(true) != 0;
    if (holds != c.keepsCapabilities) {
        _exit(14);
    }
    if (c.uid != 0 && setuid(0) == 0) {
        _exit(15);
    }
    _exit(0);
}

TEST_P(PrivilegesTest, EndsWithTheRightsOfTheUserWhoStartedIt) {
    if (getuid() != 0) {
        GTEST_SKIP() << "needs root to create the starting states";
    }
    EXPECT_EXIT(Check(GetParam()), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(
    Starts, PrivilegesTest,
    testing::Values(
        // Installed setuid root, run by a user.
        SStartCase{
            "SetuidRoot",
            [] { return setresgid(kUser, kUser, kUser) == 0 && setresuid(kUser, 0, 0) == 0; },
            kUser, kUser, false},
        // Setuid and setgid root.
        SStartCase{"SetuidSetgidRoot",
                   [] { return setresgid(kUser, 0, 0) == 0 && setresuid(kUser, 0, 0) == 0; }, kUser,
                   kUser, false},
        // Installed with "setcap cap_sys_rawio+ep", run by a user.
        SStartCase{"FileCapability",
                   [] {
                       return prctl(PR_SET_KEEPCAPS, 1) == 0 &&
                              setresgid(kUser, kUser, kUser) == 0 &&
                              setresuid(kUser, kUser, kUser) == 0 && GiveRawIo();
                   },
                   kUser, kUser, false},
        // Root stays root.
        SStartCase{"Root", [] { return true; }, 0, 0, true},
        // An ordinary user without extra rights is left alone.
        SStartCase{"OrdinaryUser",
                   [] {
                       return setresgid(kUser, kUser, kUser) == 0 &&
                              setresuid(kUser, kUser, kUser) == 0;
                   },
                   kUser, kUser, false}),
    [](const testing::TestParamInfo<SStartCase>& info) { return info.param.name; });

} // namespace
