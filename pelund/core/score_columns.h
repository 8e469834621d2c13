#pragma once
// The columns of the score table `成绩` that the module reads, in the order the window shows them.

namespace pelund {

enum ScoreColumn {
    Number,       // 编号
    Name,         // 用户名
    Right,        // 正确字
    Wrong,        // 错误字
    Accuracy,     // 正确率
    TimeUsed,     // 用时
    TotalTime,    // 总时间
    TotalChars,   // 总字数
    Score,        // 考试分数
    Organisation, // 单位
    ColumnCount
};

// Table and column names as libmdb hands them out (UTF-8).
inline constexpr const char *kScoreTableName = "成绩";
inline constexpr const char *kColumnNames[ColumnCount] = {
    "编号", "用户名", "正确字", "错误字", "正确率", "用时", "总时间", "总字数", "考试分数", "单位"};

} // namespace pelund
