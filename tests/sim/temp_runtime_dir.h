#pragma once
// A private XDG_RUNTIME_DIR for one test, so registrations stay out of the
// user's real port directory.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace simtest {

class TempRuntimeDir {
public:
    TempRuntimeDir() {
        char tmpl[] = "/tmp/sim-runtime-XXXXXX";
        path_ = mkdtemp(tmpl);
        if (const char* old = getenv("XDG_RUNTIME_DIR")) old_ = old;
        setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~TempRuntimeDir() {
        if (old_)
            setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& Path() const { return path_; }
    std::string PortDir() const { return path_ + "/pelidrome"; }

private:
    std::string path_;
    std::optional<std::string> old_;
};

}  // namespace simtest
