#pragma once
// The dialog's warnings are the system's own message box on Windows, which
// wx's modal hook never sees: a CBT hook on this thread catches each box as
// it is activated, records what it says and answers it with OK.
#include <functional>
#include <string>
#include <vector>

struct NativeBox {
    std::string caption;    // UTF-8
    std::string text;       // the first paragraph: the designed text
    std::string secondary;  // the paragraphs below it, line breaks taken out
};

class NativeBoxCatcher {
public:
    NativeBoxCatcher();
    ~NativeBoxCatcher();
    NativeBoxCatcher(const NativeBoxCatcher&) = delete;
    NativeBoxCatcher& operator=(const NativeBoxCatcher&) = delete;

    std::vector<NativeBox> boxes;
    // Runs while the box is open, before it is answered.
    std::function<void()> onBox;
};
