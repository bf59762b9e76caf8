#pragma once
// The locale a test case was registered to run in (pelidrome_gtest_in_locales
// in cmake/PelidromeTesting.cmake sets PELIDROME_TEST_LOCALE, LC_ALL and
// LANG), and whether it is really in effect: a locale that is not generated
// falls back to C without a word.
#include <string>
#include <utility>
#include <vector>

// Empty when the case runs in whatever locale its caller has.
std::string RequestedTestLocale();

// Sets the process's locale from the environment, as the toolkit does at
// start; empty when the requested locale (if any) is in effect, otherwise
// why not and how to fix it.
std::string TestLocaleProblem();

// The variables a child process gets to run in `locale` (ChildOptions::set).
std::vector<std::pair<std::string, std::string>> LocaleEnvironment(const std::string& locale);
