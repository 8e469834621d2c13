#include "contest_text.h"

#include "gbk.h"

// Practice texts written for this program, so a contest can start without a file.
namespace tavrin::server {
namespace {

QByteArray englishSample() {
    return QByteArrayLiteral(
        "Typing is a skill that grows with patient practice. Sit up straight, keep both feet on the "
        "floor and rest your fingers lightly on the home row. Look at the text, not at the keys, and "
        "let each finger reach only for the keys that belong to it. Speed comes by itself once the "
        "movements are right; accuracy is what you train first. A steady rhythm beats short bursts "
        "of haste followed by long pauses to mend mistakes. When you make an error, do not stop to "
        "worry about it: keep your eyes on the line and carry on with the next word. Take a short "
        "break every half hour, stretch your hands and rest your eyes by looking at something far "
        "away. In a few weeks of daily practice most learners double their speed and make fewer "
        "than one mistake in a hundred characters.");
}

// Plain modern prose in GB2312 characters and full-width punctuation; paragraphs run on, as the
// board shows a text without line breaks.
QByteArray chineseSample() {
    return gbk::fromUtf8(
        "清晨的教室里很安静，阳光从窗外照进来，落在每一张桌子上。同学们打开电脑，"
        "等待老师发下今天的练习文章。有人轻轻地活动手指，有人望着屏幕，心里默默地"
        "数着时间。"
        "打字并不只是手指的运动，它更像一种专注的练习。眼睛看着文字，心里想着读音"
        "和字形，手指再把它们变成屏幕上的一个个字。刚开始的时候，很多人会低头找键"
        "盘，速度也很慢；练得久了，手指自己就知道该落在哪里。"
        "老师常说，准确比速度更重要。一篇文章打得再快，如果错字很多，别人读起来也"
        "会很吃力。所以每次练习，我们都先求稳，再求快。看到屏幕上的字一个个变成蓝"
        "色，心里就会有一种小小的满足。"
        "下课的铃声响起时，大家交上自己的成绩，互相看看今天进步了多少。窗外的树叶"
        "在风里轻轻摇动，新的一天还很长，我们也还有很多字要慢慢地打下去。"
        "回到家里，我把今天练习的文章又读了一遍。有些句子很短，打起来很顺手；有些"
        "句子很长，中间有很多逗号，需要一口气看清楚再动手。慢慢地我发现，先把一句"
        "话读懂，再去打它，手指反而更快，错字也更少。"
        "明天还会有新的文章。也许是一段关于春天的描写，也许是一篇介绍科学知识的短"
        "文。不管是什么内容，只要每天坚持练一点，一个月以后回头看，就会发现自己已"
        "经走了很远。");
}

} // namespace

QByteArray sampleContestText(Edition edition) {
    return edition == Edition::Chinese ? chineseSample() : englishSample();
}

} // namespace tavrin::server
