// The script compiler: a long PascalScript text compiled from source to the
// program tree (and, apart, only to the intermediate program), and short
// expressions evaluated through the script component, each of which compiles
// a small wrapper function before it runs.
#include "script/vp_iilparser.h"
#include "script/vp_iinterpreter.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEvaluations = 100000;

// A program of exactly `lines` lines: procedures with loops, conditions,
// strings and a case statement, then the main block.
QString LongProgram(int lines)
{
    QString text = QStringLiteral("var i, j: Integer;\n  s: String;\n");
    const int procedures = (lines - 5) / 10;
    for (int p = 0; p < procedures; ++p) {
        text += QStringLiteral("procedure P%1(a: Integer; var b: String);\n").arg(p);
        text += QStringLiteral("var k: Integer;\nbegin\n");
        text += QStringLiteral("  for k := 1 to a do\n    b := b + IntToStr(k mod 7);\n");
        text += QStringLiteral("  if (a > 10) and (b <> '') then b := Copy(b, 1, 5) else b := 'x';\n");
        text += QStringLiteral("  while a > 0 do begin a := a - 1; s := s + #13#10 end;\n");
        text += QStringLiteral("  case a of 1: b := 'um'; 2..3: b := 'dois'; end;\nend;\n\n");
    }
    text += QStringLiteral("begin\n");
    for (int l = 2 + procedures * 10 + 3; l < lines; ++l)
        text += QStringLiteral("  i := i + 1;\n");
    text += QStringLiteral("  i := 0;\nend.\n");
    return text;
}

void BM_CompileLongPascalText(benchmark::State &state)
{
    const QString text = LongProgram(2000);
    TvpScript script;
    script.AddRTTI();
    script.Lines = text.split(QLatin1Char('\n'));
    for (auto _ : state) {
        script.Clear();
        if (!script.Compile()) {
            state.SkipWithError(qPrintable(script.ErrorMsg));
            break;
        }
    }
    state.counters["lines"] = double(script.Lines.size() - 1);
}
BENCHMARK(BM_CompileLongPascalText)->Unit(benchmark::kMillisecond);

// The grammar pass alone, for the same text.
void BM_LongPascalTextToIL(benchmark::State &state)
{
    const QString text = LongProgram(2000);
    for (auto _ : state) {
        TvpILParser parser;
        parser.SelectLanguage(QStringLiteral("PascalScript"));
        if (!parser.MakeILScript(text))
            state.SkipWithError("compilation failed");
    }
}
BENCHMARK(BM_LongPascalTextToIL)->Unit(benchmark::kMillisecond);

// A flat sum of 50,000 terms in one statement, compiled and run: a long
// generated expression must cost in proportion to its length.
void BM_CompileFlatSum50k(benchmark::State &state)
{
    QString text = QStringLiteral("var r: Variant;\nbegin r := 0");
    for (int i = 0; i < 50000; ++i)
        text += QStringLiteral("+1");
    text += QStringLiteral("; end.\n");
    for (auto _ : state) {
        TvpScript script;
        script.AddRTTI();
        script.Lines = QStringList{text};
        if (!script.Compile()) {
            state.SkipWithError(qPrintable(script.ErrorMsg));
            break;
        }
        script.Execute();
        if (script.GetVariables(QStringLiteral("r")).ToInt32() != 50000) {
            state.SkipWithError("wrong sum");
            break;
        }
    }
}
BENCHMARK(BM_CompileFlatSum50k)->Unit(benchmark::kMillisecond);

// 100,000 evaluations of a short expression over a script variable.
void BM_Evaluate100k(benchmark::State &state)
{
    TvpScript script;
    script.AddRTTI();
    script.Lines = QStringList{QStringLiteral("var Total: Integer; begin Total := 41; end.")};
    if (!script.Compile()) {
        state.SkipWithError(qPrintable(script.ErrorMsg));
        return;
    }
    script.Execute();
    for (auto _ : state) {
        for (int i = 0; i < kEvaluations; ++i) {
            const Variant v = script.Evaluate(QStringLiteral("Total * 2 + 1"));
            if (script.EvaluteRiseError()) {
                state.SkipWithError("evaluation failed");
                return;
            }
            benchmark::DoNotOptimize(v);
        }
    }
    state.counters["evaluations"] = double(kEvaluations);
}
BENCHMARK(BM_Evaluate100k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
