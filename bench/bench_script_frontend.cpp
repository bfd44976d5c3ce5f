// Front end of the script compiler: source text to the intermediate program,
// for a long PascalScript text and for the small wrapper every expression
// evaluation compiles.
#include "script/vp_iilparser.h"

#include <benchmark/benchmark.h>

namespace {

QString LongProgram(int lines)
{
    QString text = QStringLiteral("var i, j: Integer;\n  s: String;\n");
    const int procedures = lines / 10;
    for (int p = 0; p < procedures; ++p) {
        text += QStringLiteral("procedure P%1(a: Integer; var b: String);\n").arg(p);
        text += QStringLiteral("var k: Integer;\nbegin\n");
        text += QStringLiteral("  for k := 1 to a do\n    b := b + IntToStr(k mod 7);\n");
        text += QStringLiteral("  if (a > 10) and (b <> '') then b := Copy(b, 1, 5) else b := 'x';\n");
        text += QStringLiteral("  while a > 0 do begin a := a - 1; s := s + #13#10 end;\n");
        text += QStringLiteral("  case a of 1: b := 'um'; 2..3: b := 'dois'; end;\nend;\n\n");
    }
    text += QStringLiteral("begin\n  i := 0;\nend.\n");
    return text;
}

void BM_CompileLongPascalText(benchmark::State &state)
{
    const QString text = LongProgram(2000);
    for (auto _ : state) {
        TvpILParser parser;
        parser.SelectLanguage(QStringLiteral("PascalScript"));
        if (!parser.MakeILScript(text))
            state.SkipWithError("compilation failed");
    }
    state.counters["lines"] = double(text.count(QLatin1Char('\n')));
}
BENCHMARK(BM_CompileLongPascalText)->Unit(benchmark::kMillisecond);

void BM_CompileEvaluateWrapper(benchmark::State &state)
{
    const QString text = QStringLiteral("function vpEvaluateFUNC: Variant; begin Result := 1 + 2 end; begin end.");
    for (auto _ : state) {
        TvpILParser parser;
        parser.SelectLanguage(QStringLiteral("PascalScript"));
        benchmark::DoNotOptimize(parser.MakeILScript(text));
    }
}
BENCHMARK(BM_CompileEvaluateWrapper)->Unit(benchmark::kMicrosecond);

} // namespace
