/*
 * Turns tool chains and problem sources into message bytes and back, in pairs of functions that
 * must handle the same fields in the same order, since nothing in the bytes names a field. The
 * readers return no error: a failure sticks in the WireReader, later reads yield zeros and empty
 * texts, and the caller must check finished() before using the result.
 */
#include "core/WireFormat.h"

namespace kestrix {

namespace {

void writeStep(WireWriter& out, const ChainStep& step) {
    out.text(step.path);
    out.texts(step.items);
    out.text(step.refused);
    out.number(step.enabled ? 1 : 0);
    // A negative value survives the trip: -1 goes out as 4294967295, and the cast in readStep
    // makes it -1 again.
    out.number(static_cast<std::uint32_t>(step.timeout));
}

ChainStep readStep(WireReader& in) {
    ChainStep step;
    step.path = in.text();
    step.items = in.texts();
    step.refused = in.text();
    const std::uint32_t enabled = in.number();
    if (enabled > 1)
        in.fail(); // one way to write each message: what decodes encodes back the same
    step.enabled = enabled == 1;
    step.timeout = static_cast<std::int32_t>(in.number());
    return step;
}

} // namespace

void writeChain(WireWriter& out, const ResolvedChain& chain) {
    writeStep(out, chain.before);
    writeStep(out, chain.main);
    writeStep(out, chain.after);
    out.text(chain.tool);
    out.text(chain.setting.folder);
    out.texts(chain.setting.environment);
    out.number(chain.stopOnFailure ? 1 : 0);
    out.text(chain.picture);
}

ResolvedChain readChain(WireReader& in) {
    ResolvedChain chain;
    chain.before = readStep(in);
    chain.main = readStep(in);
    chain.after = readStep(in);
    chain.tool = in.text();
    chain.setting.folder = in.text();
    chain.setting.environment = in.texts();
    const std::uint32_t stops = in.number();
    if (stops > 1)
        in.fail();
    chain.stopOnFailure = stops == 1;
    chain.picture = in.text();
    return chain;
}

namespace {
// More patterns than a tool could mean: a message that claims them is broken.
constexpr std::uint32_t kMaxOutputPatterns = 64;
} // namespace

void writeProblemSources(WireWriter& out, const ProblemSources& sources) {
    // Keep to 64 patterns or fewer, as readProblemSources fails a message with more.
    out.number(static_cast<std::uint32_t>(sources.patterns.size()));
    for (const std::string& pattern : sources.patterns)
        out.text(pattern);
    out.text(sources.projectFile);
    out.text(sources.unitFile);
}

ProblemSources readProblemSources(WireReader& in) {
    ProblemSources sources;
    const std::uint32_t patterns = in.number();
    if (patterns > kMaxOutputPatterns)
        in.fail();
    // fail() does not leave the function, so the second bound matters: a claimed count of
    // 4000000000 stops after 64 empty strings.
    for (std::uint32_t n = 0; n < patterns && n < kMaxOutputPatterns; ++n)
        sources.patterns.push_back(in.text());
    sources.projectFile = in.text();
    sources.unitFile = in.text();
    return sources;
}

} // namespace kestrix
