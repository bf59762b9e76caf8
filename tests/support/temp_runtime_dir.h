#pragma once
// A private XDG_RUNTIME_DIR while the object lives, so registrations and
// port mappings stay out of the user's real port directory and test
// processes never see each other's boards.
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

namespace testsupport {

// A fresh directory under /tmp as the value of an environment variable while
// the object lives; the variable's earlier value comes back after it.
class TempEnvDir {
public:
    TempEnvDir(std::string variable, const std::string& prefix) : variable_(std::move(variable)) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        path_ = pattern;
        if (const char* old = getenv(variable_.c_str())) old_ = old;
        setenv(variable_.c_str(), path_.c_str(), 1);
    }
    ~TempEnvDir() {
        if (path_.empty()) return;
        if (old_)
            setenv(variable_.c_str(), old_->c_str(), 1);
        else
            unsetenv(variable_.c_str());
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempEnvDir(const TempEnvDir&) = delete;
    TempEnvDir& operator=(const TempEnvDir&) = delete;

    bool Made() const { return !path_.empty(); }
    const std::string& Path() const { return path_; }

private:
    std::string variable_;
    std::string path_;
    std::optional<std::string> old_;
};

class TempRuntimeDir : public TempEnvDir {
public:
    explicit TempRuntimeDir(const std::string& prefix = "pelidrome-test") : TempEnvDir("XDG_RUNTIME_DIR", prefix) {}
    std::string PortDir() const { return Path() + "/pelidrome"; }
};

}  // namespace testsupport
