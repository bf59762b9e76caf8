#include "res/string_table.h"

#include <array>
#include <utility>

#include "res/resource_ids.h"

namespace res {
namespace {

constexpr std::array<std::pair<unsigned, std::string_view>, 2> kStrings{{
    {IDS_ABOUTBOX, "Pelidrome のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
    {IDS_COMM_ERROR, "通信エラーが発生しました。"},
}};

}  // namespace

std::string_view LoadString(unsigned id) {
    for (const auto& [key, text] : kStrings) {
        if (key == id) return text;
    }
    return {};
}

}  // namespace res
