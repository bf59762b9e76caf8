#pragma once
// The texts the program adds to its designed dialog, in the user's language:
// English in the source, the catalogue's translation where the locale's
// messages language has one (ja_* gives Japanese). The dialog's designed
// texts are not translated.
#include <initializer_list>
#include <string>
#include <string_view>

// Takes the messages language from the environment and finds the
// catalogues: directory if given, else share/locale beside the program's
// own directory, else the one it was installed for. Call once at start.
void InitTranslations(const std::string& directory = {});

// msgid's translation, or msgid itself. Marked for extraction as Tr.
const char* Tr(const char* msgid);

// Marks a text for extraction where it is defined; Tr it where it is used.
constexpr const char* TrMark(const char* msgid) { return msgid; }

// pattern with {0}, {1}, ... replaced by args, wherever the translation
// puts them.
std::string Substitute(std::string_view pattern, std::initializer_list<std::string_view> args);

// Tr(pattern), then Substitute.
std::string TrFormat(const char* pattern, std::initializer_list<std::string_view> args);
