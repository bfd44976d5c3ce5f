// The engine's built-in Brazilian Portuguese string table.
// The texts are kept here as the XML document the string table reads;
// a character that must survive as a reference is escaped twice.
#include "report/model/lvxRes.h"

namespace {

// A raw literal, so quotes, ampersands and percent signs need no C++ escaping. Each StrRes element
// pairs a Name, either a number or an identifier, with its Text, and the placeholders %s and %d
// stay as written for whoever formats the text. Spaces at the end of a Text are part of the
// attribute value and are kept.
const char kClassTable[] = R"LVXTABLE(<?xml version="1.1" encoding="utf-8"?>
<Resources CodePage="1252">
<StrRes Name="1" Text="OK"/>
<StrRes Name="2" Text="Cancelar"/>
<StrRes Name="3" Text="Todas"/>
<StrRes Name="4" Text="Página atual"/>
<StrRes Name="5" Text="Páginas:"/>
<StrRes Name="6" Text="Quebra de página"/>
<StrRes Name="7" Text="Intervalo de páginas"/>
<StrRes Name="8" Text="Configurações de Exportação"/>
<StrRes Name="9" Text="Informe números e/ou intervalos de páginas, separados por vírgulas. Ex.: 1,3,5-12"/>
<StrRes Name="100" Text="Visualizar"/>
<StrRes Name="101" Text="Imprimir"/>
<StrRes Name="102" Text="Imprimir"/>
<StrRes Name="103" Text="Abrir"/>
<StrRes Name="104" Text="Abrir"/>
<StrRes Name="105" Text="Salvar"/>
<StrRes Name="106" Text="Salvar"/>
<StrRes Name="107" Text="Exportar"/>
<StrRes Name="108" Text="Exportar"/>
<StrRes Name="109" Text="Localizar"/>
<StrRes Name="110" Text="Localizar"/>
<StrRes Name="111" Text="Tamanho da Página"/>
<StrRes Name="112" Text="Tamanho da Página"/>
<StrRes Name="113" Text="Página Inteira"/>
<StrRes Name="114" Text="Página Inteira"/>
<StrRes Name="115" Text="Página Dupla"/>
<StrRes Name="116" Text="Página Dupla"/>
<StrRes Name="117" Text="Fechar"/>
<StrRes Name="118" Text="Fechar a visualização"/>
<StrRes Name="119" Text="Zoom"/>
<StrRes Name="120" Text="Margens"/>
<StrRes Name="121" Text="Margens"/>
<StrRes Name="122" Text="Propriedades"/>
<StrRes Name="123" Text="Propriedades da página"/>
<StrRes Name="124" Text="Aumentar Zoom"/>
<StrRes Name="125" Text="Aumentar Zoom"/>
<StrRes Name="126" Text="Diminuir Zoom"/>
<StrRes Name="127" Text="Diminuir Zoom"/>
<StrRes Name="128" Text="Marcador"/>
<StrRes Name="129" Text="Estrutura de tópicos do relatório"/>
<StrRes Name="130" Text="Miniaturas"/>
<StrRes Name="131" Text="Miniaturas do relatório"/>
<StrRes Name="132" Text="Editar"/>
<StrRes Name="133" Text="Editar Página"/>
<StrRes Name="134" Text="Primeira"/>
<StrRes Name="135" Text="Primeira Página"/>
<StrRes Name="136" Text="Anterior"/>
<StrRes Name="137" Text="Página Anterior"/>
<StrRes Name="138" Text="Próxima"/>
<StrRes Name="139" Text="Próxima Página"/>
<StrRes Name="140" Text="Última"/>
<StrRes Name="141" Text="Última Página"/>
<StrRes Name="142" Text="Número da Página"/>
<StrRes Name="149" Text="Full Screen"/>
<StrRes Name="150" Text="Tela Cheia"/>
<StrRes Name="151" Text="Exportar para PDF"/>
<StrRes Name="152" Text="Enviar por e-mail"/>
<StrRes Name="153" Text="E-mail"/>
<StrRes Name="154" Text="PDF"/>
<StrRes Name="160" Text="Copy content"/>
<StrRes Name="161" Text="Paste content"/>
<StrRes Name="162" Text="Salvar em"/>
<StrRes Name="163" Text="Arquivo"/>
<StrRes Name="200" Text="Imprimir"/>
<StrRes Name="201" Text="Impressora"/>
<StrRes Name="202" Text="Páginas"/>
<StrRes Name="203" Text="Número de cópias"/>
<StrRes Name="204" Text="Agrupar"/>
<StrRes Name="205" Text="Cópias"/>
<StrRes Name="206" Text="Imprimir"/>
<StrRes Name="207" Text="Outras Opções"/>
<StrRes Name="208" Text="Onde:"/>
<StrRes Name="209" Text="Propriedades..."/>
<StrRes Name="210" Text="Imprimir para arquivo"/>
<StrRes Name="211" Text="Ordem"/>
<StrRes Name="212" Text="Nome:"/>
<StrRes Name="213" Text="Modo de impressão"/>
<StrRes Name="214" Text="Imprimir na folha"/>
<StrRes Name="216" Text="Duplex"/>
<StrRes Name="300" Text="Localizar Texto"/>
<StrRes Name="301" Text="Texto para localizar:"/>
<StrRes Name="302" Text="Opções de pesquisa"/>
<StrRes Name="303" Text="Substituir por"/>
<StrRes Name="304" Text="Pesquisar do início"/>
<StrRes Name="305" Text="Diferenciar maiúsculas de minúsculas"/>
<StrRes Name="400" Text="Configurações da página"/>
<StrRes Name="401" Text="Largura"/>
<StrRes Name="402" Text="Altura"/>
<StrRes Name="403" Text="Tamanho"/>
<StrRes Name="404" Text="Orientação"/>
<StrRes Name="405" Text="Esquerda"/>
<StrRes Name="406" Text="Superior"/>
<StrRes Name="407" Text="Direita"/>
<StrRes Name="408" Text="Inferior"/>
<StrRes Name="409" Text="Margens"/>
<StrRes Name="410" Text="Retrato"/>
<StrRes Name="411" Text="Paisagem"/>
<StrRes Name="412" Text="Outros"/>
<StrRes Name="413" Text="Aplicar na página atual"/>
<StrRes Name="414" Text="Aplicar em todas as páginas"/>
<StrRes Name="500" Text="Imprimir"/>
<StrRes Name="501" Text="Impressora padrão"/>
<StrRes Name="502" Text="Nenhuma impressora selecionada"/>
<StrRes Name="503" Text="Tamanho do papel"/>
<StrRes Name="504" Text="Origem do papel"/>
<StrRes Name="505" Text="Bandeja"/>
<StrRes Name="506" Text="Manual"/>
<StrRes Name="507" Text="Imprimir para arquivo"/>
<StrRes Name="508" Text="Arquivo de impressão"/>
<StrRes Name="509" Text="Todos os arquivos (*.*)|*.*"/>
<StrRes Name="510" Text="Arquivo de impressão (*.prn)|*.prn"/>
<StrRes Name="600" Text="Expande tudo"/>
<StrRes Name="601" Text="Comprime tudo"/>
<StrRes Name="701" Text="Highlight editable text"/>
<StrRes Name="702" Text="Highlight"/>
<StrRes Name="zmPageWidth" Text="Tamanho da Página"/>
<StrRes Name="zmWholePage" Text="Página Inteira"/>
<StrRes Name="ppAll" Text="Todas as páginas"/>
<StrRes Name="ppOdd" Text="Páginas ímpares"/>
<StrRes Name="ppEven" Text="Páginas pares"/>
<StrRes Name="pgDefault" Text="Padrão"/>
<StrRes Name="pmDefault" Text="Padrão"/>
<StrRes Name="pmSplit" Text="Repartir páginas grandes"/>
<StrRes Name="pmJoin" Text="Juntar páginas pequenas"/>
<StrRes Name="pmScale" Text="Escala"/>
<StrRes Name="poDirect" Text="Direta (1-9)"/>
<StrRes Name="poReverse" Text="Inversa (9-1)"/>
<StrRes Name="mbConfirm" Text="Confirmação"/>
<StrRes Name="mbError" Text="Erro"/>
<StrRes Name="mbInfo" Text="Informação"/>
<StrRes Name="xrCantFindClass" Text="Classe não encontrada"/>
<StrRes Name="prVirtual" Text="Virtual"/>
<StrRes Name="prDefault" Text="Padrão"/>
<StrRes Name="prCustom" Text="Personalizado"/>
<StrRes Name="enUnconnHeader" Text="Cabeçalho/Rodapé desconectado"/>
<StrRes Name="enUnconnGroup" Text="Grupo sem banda de dados"/>
<StrRes Name="enUnconnGFooter" Text="Sem cabeçalho de grupo para"/>
<StrRes Name="enBandPos" Text="Posição incorreta da banda:"/>
<StrRes Name="dbNotConn" Text="DataSet %s não está conectado a dados"/>
<StrRes Name="dbFldNotFound" Text="Campo não encontrado:"/>
<StrRes Name="clDSNotIncl" Text="(o dataset não está incluído em Report.DataSets)"/>
<StrRes Name="clUnknownVar" Text="Variável ou campo de dados desconhecido:"/>
<StrRes Name="clScrError" Text="Erro no script em %s: %s"/>
<StrRes Name="clDSNotExist" Text="Dataset &#38;#34;%s&#38;#34; não existe"/>
<StrRes Name="clErrors" Text="Erro(s) encontrado(s):"/>
<StrRes Name="clExprError" Text="Erro na expressão"/>
<StrRes Name="clLP3files" Text="Relatório preparado"/>
<StrRes Name="clComprPreparedRepFilter" Text="Compressed prepared report (*.lp3)|*.lp3"/>
<StrRes Name="clSaving" Text="Salvando arquivo..."/>
<StrRes Name="clCancel" Text="Cancelar"/>
<StrRes Name="clClose" Text="Fechar"/>
<StrRes Name="clPrinting" Text="Imprimindo arquivo..."/>
<StrRes Name="clLoading" Text="Carregando arquivo..."/>
<StrRes Name="clPageOf" Text="Página %d de %d"/>
<StrRes Name="clOf" Text="de %d"/>
<StrRes Name="clFirstPass" Text="Primeiro passo:"/>
<StrRes Name="clNoPrinters" Text="Nenhuma impressora instalada no sistema"/>
<StrRes Name="clDecompressError" Text="Erro de descompressão de fluxo"/>
<StrRes Name="crFillMx" Text="Preenchendo a tabela cruzada..."/>
<StrRes Name="crBuildMx" Text="Montando a tabela cruzada..."/>
<StrRes Name="prRunningFirst" Text="Primeiro passo: página %d"/>
<StrRes Name="prRunning" Text="Preparando página %d"/>
<StrRes Name="prPrinting" Text="Imprimindo página %d"/>
<StrRes Name="prExporting" Text="Exportando página %d"/>
<StrRes Name="uCm" Text="cm"/>
<StrRes Name="uInch" Text="pol"/>
<StrRes Name="uPix" Text="px"/>
<StrRes Name="uChar" Text="car"/>
<StrRes Name="dupDefault" Text="Padrão"/>
<StrRes Name="dupVert" Text="Vertical"/>
<StrRes Name="dupHorz" Text="Horizontal"/>
<StrRes Name="dupSimpl" Text="Simplex"/>
<StrRes Name="SLangNotFound" Text="Linguagem%snão encontrada"/>
<StrRes Name="SInvalidLanguage" Text="Definição de linguagem inválida"/>
<StrRes Name="SIdRedeclared" Text="Identificador redeclarado:"/>
<StrRes Name="SUnknownType" Text="Tipo desconhecido:"/>
<StrRes Name="SIncompatibleTypes" Text="Tipos incompatíveis"/>
<StrRes Name="SIdUndeclared" Text="Identificador não declarado:"/>
<StrRes Name="SClassRequired" Text="É necessário um tipo classe"/>
<StrRes Name="SIndexRequired" Text="É necessário um índice"/>
<StrRes Name="SStringError" Text="Strings não têm propriedades nem métodos"/>
<StrRes Name="SClassError" Text="A classe %s não tem propriedade padrão"/>
<StrRes Name="SArrayRequired" Text="É necessário um tipo array"/>
<StrRes Name="SVarRequired" Text="É necessária uma variável"/>
<StrRes Name="SNotEnoughParams" Text="Sem parâmetros suficientes"/>
<StrRes Name="STooManyParams" Text="Parâmetros demais"/>
<StrRes Name="SLeftCantAssigned" Text="O lado esquerdo não pode receber atribuição"/>
<StrRes Name="SForError" Text="A variável do laço For deve ser uma variável numérica"/>
<StrRes Name="SEventError" Text="Manipulador de evento deve ser um procedimento"/>
<StrRes Name="clStrNotFound" Text="Texto não encontrado "/>
<StrRes Name="clCantRen" Text="Não foi possível renomear %s, foi introduzido no relatório ancestral "/>
<StrRes Name="clCirRefNotAllow" Text="A referência de filho circular não é permitida "/>
<StrRes Name="clCirSubRep" Text="O sub-relatório %s imprime a página em que está (referência circular)"/>
<StrRes Name="clDeepSubRep" Text="O sub-relatório %s passa do limite de %d sub-relatórios aninhados"/>
<StrRes Name="clDupName" Text="Nome duplicado "/>
<StrRes Name="clErrorInExp" Text="Erro na expressão Calc:"/>
<StrRes Name="expMtm" Text="Tempo limite esgotado "/>
<StrRes Name="erInvalidImg" Text="Formato de imagem inválido"/>
<StrRes Name="ReportTitle" Text="Título do relatório"/>
<StrRes Name="ReportSummary" Text="Sumário do relatório"/>
<StrRes Name="PageHeader" Text="Cabeçalho da página"/>
<StrRes Name="PageFooter" Text="Rodapé da página"/>
<StrRes Name="Header" Text="Cabeçalho"/>
<StrRes Name="Footer" Text="Rodapé"/>
<StrRes Name="MasterData" Text="Dados mestre"/>
<StrRes Name="DetailData" Text="Dados de detalhe"/>
<StrRes Name="SubdetailData" Text="Dados de subdetalhe"/>
<StrRes Name="Data4" Text="Dados de 4º nível"/>
<StrRes Name="Data5" Text="Dados de 5º nível"/>
<StrRes Name="Data6" Text="Dados de 6º nível"/>
<StrRes Name="GroupHeader" Text="Cabeçalho de grupo"/>
<StrRes Name="GroupFooter" Text="Rodapé de grupo"/>
<StrRes Name="Child" Text="Filho"/>
<StrRes Name="ColumnHeader" Text="Cabeçalho de coluna"/>
<StrRes Name="ColumnFooter" Text="Rodapé de coluna"/>
<StrRes Name="Overlay" Text="Sobreposição"/>
<StrRes Name="2_5_interleaved" Text="2 de 5 intercalado"/>
<StrRes Name="2_5_industrial" Text="2 de 5 industrial"/>
<StrRes Name="2_5_matrix" Text="2 de 5 matricial"/>
<StrRes Name="Code39" Text="Code39"/>
<StrRes Name="Code39 Extended" Text="Code39 estendido"/>
<StrRes Name="Code128A" Text="Code128A"/>
<StrRes Name="Code128B" Text="Code128B"/>
<StrRes Name="Code128C" Text="Code128C"/>
<StrRes Name="Code93" Text="Code93"/>
<StrRes Name="Code93 Extended" Text="Code93 estendido"/>
<StrRes Name="MSI" Text="MSI"/>
<StrRes Name="PostNet" Text="PostNet"/>
<StrRes Name="Codebar" Text="Codabar"/>
<StrRes Name="EAN8" Text="EAN8"/>
<StrRes Name="EAN13" Text="EAN13"/>
<StrRes Name="UPC_A" Text="UPC_A"/>
<StrRes Name="UPC_E0" Text="UPC_E0"/>
<StrRes Name="UPC_E1" Text="UPC_E1"/>
<StrRes Name="UPC Supp2" Text="UPC Supl. 2"/>
<StrRes Name="UPC Supp5" Text="UPC Supl. 5"/>
<StrRes Name="EAN128A" Text="EAN128A"/>
<StrRes Name="EAN128B" Text="EAN128B"/>
<StrRes Name="EAN128C" Text="EAN128C"/>
<StrRes Name="rpEditRep" Text="Editar relatório..."/>
<StrRes Name="rpEditAlias" Text="Editar apelidos..."/>
<StrRes Name="rave0" Text="Relatório"/>
<StrRes Name="rave1" Text="Página"/>
<StrRes Name="rave2" Text="Região"/>
<StrRes Name="rave3" Text="Texto"/>
<StrRes Name="rave4" Text="Figura"/>
</Resources>
)LVXTABLE";

} // namespace

// Hands over the literal's bytes up to its terminating zero without any text conversion, so the
// XML declaration's encoding decides how the document is read.
void lvxLoadEngineStrings(TlvxResources *Resources)
{
    Resources->AddXML(QByteArray(kClassTable));
}
