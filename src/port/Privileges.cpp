// SPDX-License-Identifier: MIT
#include "port/Privileges.h"

#include "port/DirectPort.h"
#include "port/ProgramOptions.h"

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

bool ReadCapabilities(__user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(SYS_capget, &header, data) == 0;
}

bool HoldsCapabilities() {
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (!ReadCapabilities(data)) {
        // Unknown: dropping what may be there is the safe side.
        return true;
    }
    for (const __user_cap_data_struct& word : data) {
        if (word.permitted != 0 || word.effective != 0) {
            return true;
        }
    }
    return false;
}

bool ClearCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &header, data) == 0;
}

// Whatever else the command line holds: a wrong option is reported later.
bool WantsDirectPort(int argc, char* argv[]) {
    SProgramOptions options;
    std::string ignored;
    ParseProgramOptions({argv + 1, argv + argc}, EProgram::Cli, options, ignored);
    return options.port.eKind == SPortOptions::EKind::Direct;
}

std::string DropError(const char* step, int err) {
    return std::string("Kestrin could not give up its special rights (") + step + ": " +
           std::strerror(err) +
           "), so it stops here.\nRun it as an ordinary user, or check how it was installed "
           "(setuid or file capabilities).";
}

} // namespace

bool DropExtraPrivileges(int argc, char* argv[], std::string& error) {
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (getresuid(&ruid, &euid, &suid) != 0 || getresgid(&rgid, &egid, &sgid) != 0) {
        error = DropError("reading the user IDs", errno);
        return false;
    }
    if (ruid == 0) {
        return true;
    }
    const bool setIds = euid != ruid || suid != ruid || egid != rgid || sgid != rgid;
    if (!setIds && !HoldsCapabilities()) {
        return true;
    }
    if (WantsDirectPort(argc, argv)) {
        // A refusal is reported when the port is opened, with its own message.
        static_cast<void>(TakeDirectPortPermission());
    }
    // Group first: once the user ID is dropped, the group can no longer be.
    if (setresgid(rgid, rgid, rgid) != 0) {
        error = DropError("setresgid", errno);
        return false;
    }
    if (setresuid(ruid, ruid, ruid) != 0) {
        error = DropError("setresuid", errno);
        return false;
    }
    // Leaving a setuid-root ID clears the capabilities, file capabilities on
    // an ordinary user's process stay: clear them all.
    if (!ClearCapabilities()) {
        error = DropError("capset", errno);
        return false;
    }
    if (HoldsCapabilities() || setuid(0) == 0) {
        error = "Kestrin still held special rights after giving them up, so it stops here.\n"
                "Run it as an ordinary user, or check how it was installed (setuid or file "
                "capabilities).";
        return false;
    }
    return true;
}
