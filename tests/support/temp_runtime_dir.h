#pragma once
// A private XDG_RUNTIME_DIR while the object lives, so registrations and
// port mappings stay out of the user's real port directory and test
// processes never see each other's boards.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

class TempRuntimeDir {
public:
    explicit TempRuntimeDir(const std::string& prefix = "pelidrome-test") {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        if (const char* old = getenv("XDG_RUNTIME_DIR")) old_ = old;
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~TempRuntimeDir() {
        if (path_.empty()) return;
        if (old_)
            setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempRuntimeDir(const TempRuntimeDir&) = delete;
    TempRuntimeDir& operator=(const TempRuntimeDir&) = delete;

    bool Made() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::string PortDir() const { return path_ + "/pelidrome"; }

private:
    std::string path_;
    std::optional<std::string> old_;
};

}  // namespace testsupport
