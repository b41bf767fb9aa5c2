#include "emulated/MirrorModel.h"

namespace emulated
{
void MirrorModel::onOutputReport (const unsigned char* report, size_t length, bench::InputSink& sink)
{
    bench::Report answer (length, 0);
    for (size_t i = 1; i < length; ++i)
        answer[i] = static_cast<unsigned char> (~report[i]);
    if (const int delay = delayMs; delay > 0)
        sink.deliverAfter (std::chrono::milliseconds (delay), std::move (answer));
    else
        sink.deliver (answer.data(), answer.size());
}

bench::Report MirrorModel::answerTo (const bench::Report& written)
{
    bench::Report answer;
    for (size_t i = 1; i < written.size(); ++i)
        answer.push_back (static_cast<unsigned char> (~written[i]));
    return answer;
}
} // namespace emulated
