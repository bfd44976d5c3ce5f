// What the engine says when something fails reaches the user: each failure
// below must read in Portuguese, in the same words wherever it is said.
#include "platform/core/Exceptions.h"
#include "platform/core/Streams.h"
#include "platform/graphics/Pictures.h"
#include "platform/os/Automation.h"
#include "platform/os/AutomationRegistry.h"
#include "platform/os/OleAuto.h"
#include "report/export/GIF.h"
#include "report/export/lvxSMTP.h"
#include "report/model/lvxDBSet.h"
#include "report/model/lvxRes.h"
#include "report/model/lvxUnicodeUtils.h"
#include "report/model/lvxUtils.h"
#include "report/model/lvxXML.h"
#include "script/vp_iclassesrtti.h"
#include "script/vp_iinterpreter.h"
#include "script/vp_isysrtti.h"
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// An automation object whose every call fails with Code and, when given,
// the server's own description.
class TFailingServer : public IDispatch {
public:
    // The same Code and Description serve every call, so every member fails the same way.
    TFailingServer(int32_t Code, QString Description) : m_code(Code), m_description(std::move(Description)) {}
    int32_t GetIDsOfNames(const QString &, int32_t &dispId) override
    {
        // Every name resolves to id 1, so looking up a member never fails and the failure always
        // comes from Invoke, with the member name already known to the caller.
        dispId = 1;
        return 0;
    }
    int32_t Invoke(int32_t, uint16_t, const Variant *, int, Variant *, AutomationExceptionInfo &info) override
    {
        // The description is set even when it is empty; the "without a reason" case relies on that
        // to get the status text in words instead.
        info.Description = m_description;
        return m_code;
    }

private:
    int32_t m_code;
    QString m_description;
};

Variant Failing(uint32_t Code, const QString &Description = QString())
{
    // Code is taken unsigned so constants such as 0x80020009u can be written as they are, then
    // reinterpreted as int32_t, which makes them negative.
    return Variant(std::shared_ptr<IDispatch>(std::make_shared<TFailingServer>(int32_t(Code), Description)));
}

// Compiles and runs a PascalScript program with the system and classes
// modules; a
// program that does not compile fails its row with the compiler's message.
void RunScript(const char *Text)
{
    TvpScript s;
    s.AddModule(new TvpSysFunctions(&s));
    s.AddModule(new TvpClassesFunctions(&s));
    s.Lines = QStringList{QString::fromUtf8(Text)};
    // A compile error is thrown as std::runtime_error, which ErrorOf turns into text, so the row
    // shows "compile: …" rather than the expected engine message.
    if (!s.Compile())
        throw std::runtime_error(("compile: " + s.ErrorMsg).toStdString());
    // Errors raised while the script runs propagate out of Execute to ErrorOf.
    s.Execute();
}

// The engine's Exception is caught before std::exception so its Message() is used; an action that
// does not throw returns "<nenhum erro>", which never matches an expected message.
QString ErrorOf(const std::function<void()> &Action)
{
    try {
        Action();
    } catch (const Exception &e) {
        return e.Message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("<nenhum erro>");
}

} // namespace

TEST(EngineMessages, FailuresReadInPortuguese)
{
    // Scripts that call CreateOleObject('Teste.Falha') get a server on which every call fails with
    // 0x80020006.
    RegisterAutomationProvider(QStringLiteral("Teste.Falha"),
                               [] { return Failing(0x80020006u).ToDispatch(); });
    struct Case {
        const char *Name;
        std::function<void()> Action;
        const char *Expected;
    } const cases[] = {
        // report
        {"page list with a word", [] { QStringList l; lvxParsePageList(QStringLiteral("1,x"), l, 5); },
         "'x' não é um número inteiro válido"},
        {"child of an empty element", [] { TlvxXMLItem item; item.Items(0); }, "Índice de lista fora dos limites (0)"},
        {"unknown character set", [] { lvxCharsetToCodePage(99); }, "Conjunto de caracteres desconhecido: 99"},
        {"unknown resource", [] { lvxResourceData(QStringLiteral("nenhum")); }, "Recurso nenhum não encontrado"},
        {"field of a closed data set", [] { TlvxDBDataset d; d.DisplayWidth(QStringLiteral("VALOR")); },
         "Campo 'VALOR' não encontrado"},
        {"mail server line that is no reply",
         [] {
             TlvxSMTPReplyReader r;
             TlvxSMTPReply reply;
             // The line has no reply code, so it is refused when Next parses it.
             r.Append("olá\r\n");
             r.Next(reply);
         },
         "'olá' não é uma resposta válida"},
        {"mail server line without end",
         [] {
             TlvxSMTPReplyReader r;
             TlvxSMTPReply reply;
             // One byte more than kMaxLine and no line end, so the reader must refuse the line
             // rather than keep waiting for its end.
             r.Append(QByteArray(TlvxSMTPReplyReader::kMaxLine + 1, '2'));
             r.Next(reply);
         },
         "Linha de resposta longa demais"},
        {"empty picture as GIF",
         [] {
             TMemoryStream m;
             // A TBitmap that is never sized, so there is no picture to write.
             TBitmap b;
             WriteGif89a(&m, &b);
         },
         "Não é possível gravar uma imagem vazia como GIF"},
        // automation, as the exports call it: the server's reason, else the
        // status in words
        {"automation call with the server's reason",
         [] { OleGet(Failing(0x80020009u, QStringLiteral("O LibreOffice não converteu a planilha.")), QStringLiteral("SaveAs")); },
         "O LibreOffice não converteu a planilha."},
        {"automation call without a reason", [] { OleGet(Failing(0x80020003u), QStringLiteral("Sheets")); },
         "A chamada de automação \"Sheets\" falhou: Membro não encontrado."},
        // script
        {"automation call from a script", [] { RunScript("var v: Variant; begin v := CreateOleObject('Teste.Falha'); v.Planilha; end."); },
         "OLE error 80020006: Planilha: Nome desconhecido."},
        {"method through nil", [] { RunScript("var l: TStringList; begin l.Clear; end."); },
         "Não é possível chamar o método Clear de um objeto nulo"},
        {"nil argument", [] { RunScript("var l: TStringList; begin l := TStringList.Create; l.SaveToStream(nil); end."); },
         "Não é possível passar um objeto nulo ao método SaveToStream"},
        {"array index", [] { RunScript("var a: array[3] of Integer; begin a[3] := 1; end."); },
         "Índice de matriz fora dos limites: 3"},
        {"character index", [] { RunScript("var s: String; c: Char; begin s := 'ab'; c := s[5]; end."); },
         "Índice de caractere fora dos limites: 5"},
        {"Ord of nothing", [] { RunScript("var n: Integer; begin n := Ord(''); end."); }, "Ord de um texto vazio"},
        {"too many automation arguments",
         [] {
             QString args;
             // Builds "0, 1, …, 64": 65 arguments, one more than the limit of 64 named in the
             // expected message.
             for (int i = 0; i < 65; ++i)
                 args += (i ? QStringLiteral(", ") : QString()) + QString::number(i);
             RunScript(("var v: Variant; begin v := CreateOleObject('Teste.Falha'); v.Muitos(" + args + "); end.")
                           .toUtf8()
                           .constData());
         },
         "Argumentos demais para o membro de automação Muitos: 65 (no máximo 64)"},
    };
    // EXPECT_EQ keeps going after a mismatch, so every row is checked and each failure is labelled
    // with its name by SCOPED_TRACE.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ErrorOf(c.Action).toStdString(), c.Expected);
    }
    // The provider is removed after the loop so it does not outlive the test.
    UnregisterAutomationProvider(QStringLiteral("Teste.Falha"));
}
