// The exports' built-in Brazilian Portuguese string table.
// The texts are kept here as the XML document the string table reads;
// a character that must survive as a reference is escaped twice.
#include "report/model/lvxRes.h"

namespace {

const char kExportsTable[] = R"LVXTABLE(<?xml version="1.1" encoding="utf-8"?>
<Resources CodePage="1252">
<StrRes Name="8000" Text="Exportar para Excel"/>
<StrRes Name="8001" Text="Opções"/>
<StrRes Name="8002" Text="Figuras"/>
<StrRes Name="8003" Text="Mesclar células"/>
<StrRes Name="8004" Text="Exportação rápida"/>
<StrRes Name="8005" Text="WYSIWYG"/>
<StrRes Name="8006" Text="Como texto"/>
<StrRes Name="8007" Text="Plano de fundo"/>
<StrRes Name="8008" Text="Abrir o Excel depois de exportar"/>
<StrRes Name="8009" Text="Arquivo do Excel (*.xls)|*.xls"/>
<StrRes Name="8010" Text=".xls"/>
<StrRes Name="8100" Text="Exportar para Excel (XML)"/>
<StrRes Name="8101" Text="Opções"/>
<StrRes Name="8102" Text="WYSIWYG"/>
<StrRes Name="8103" Text="Plano de fundo"/>
<StrRes Name="8104" Text="Abrir o Excel depois de exportar"/>
<StrRes Name="8105" Text="Arquivo XML do Excel (*.xls)|*.xls"/>
<StrRes Name="8106" Text=".xls"/>
<StrRes Name="8200" Text="Exportar para tabela HTML"/>
<StrRes Name="8201" Text="Opções"/>
<StrRes Name="8202" Text="Estilos"/>
<StrRes Name="8203" Text="Figura"/>
<StrRes Name="8204" Text="Todos em uma pasta"/>
<StrRes Name="8205" Text="Largura fixa"/>
<StrRes Name="8206" Text="Navegador de páginas"/>
<StrRes Name="8207" Text="Multi-página"/>
<StrRes Name="8208" Text="Compatível com Mozilla"/>
<StrRes Name="8209" Text="Plano de fundo"/>
<StrRes Name="8210" Text="Arquivo HTML (*.html)|*.html"/>
<StrRes Name="8211" Text=".html"/>
<StrRes Name="8300" Text="Exportar para texto (impressora matricial)"/>
<StrRes Name="8301" Text="Visualização"/>
<StrRes Name="8302" Text=" Propriedades de Exportação"/>
<StrRes Name="8303" Text="Quebras de página"/>
<StrRes Name="8304" Text="Página de código OEM"/>
<StrRes Name="8305" Text="Linhas vazias"/>
<StrRes Name="8306" Text="Espaços à esquerda"/>
<StrRes Name="8307" Text="Separador de páginas"/>
<StrRes Name="8308" Text="Imprimir depois de exportar"/>
<StrRes Name="8309" Text="Salvar configurações"/>
<StrRes Name="8310" Text="Escala X"/>
<StrRes Name="8311" Text="Escala Y"/>
<StrRes Name="8312" Text="Bordas"/>
<StrRes Name="8313" Text="Somente texto"/>
<StrRes Name="8314" Text="Bordas em modo gráfico"/>
<StrRes Name="8315" Text="Impressora"/>
<StrRes Name="8316" Text="Cópias"/>
<StrRes Name="8317" Text="Propriedades"/>
<StrRes Name="8318" Text="Tipo de impressora"/>
<StrRes Name="8319" Text="Comandos"/>
<StrRes Name="8320" Text="Escala automática"/>
<StrRes Name="8321" Text="Ajustar largura"/>
<StrRes Name="8322" Text="Página"/>
<StrRes Name="8323" Text="de"/>
<StrRes Name="8324" Text="Primeira"/>
<StrRes Name="8325" Text="Anterior"/>
<StrRes Name="8326" Text="Próxima"/>
<StrRes Name="8400" Text="Configuração da impressora"/>
<StrRes Name="8401" Text="Impressora"/>
<StrRes Name="8402" Text="Nome"/>
<StrRes Name="8403" Text="Comandos"/>
<StrRes Name="8404" Text="Comando"/>
<StrRes Name="8405" Text="Valor"/>
<StrRes Name="8406" Text="Salvar"/>
<StrRes Name="8407" Text="Carregar"/>
<StrRes Name="8408" Text="Excluir"/>
<StrRes Name="8409" Text="Novo"/>
<StrRes Name="8410" Text="OK"/>
<StrRes Name="8411" Text="Cancelar"/>
<StrRes Name="8500" Text="Exportar para RTF"/>
<StrRes Name="8501" Text="Figuras"/>
<StrRes Name="8502" Text="WYSIWYG"/>
<StrRes Name="8503" Text="Abrir depois de exportar"/>
<StrRes Name="8504" Text="Arquivo RTF (*.rtf)|*.rtf"/>
<StrRes Name="8505" Text=".rtf"/>
<StrRes Name="8600" Text="Configurações de Exportação"/>
<StrRes Name="8601" Text="Configurações da Imagem"/>
<StrRes Name="8602" Text="Qualidade JPEG"/>
<StrRes Name="8603" Text="Resolução (dpi)"/>
<StrRes Name="8604" Text="Arquivos separados"/>
<StrRes Name="8605" Text="Reduzir página"/>
<StrRes Name="8606" Text="Monocromático"/>
<StrRes Name="8700" Text="Exportar para PDF"/>
<StrRes Name="8701" Text="Compactado"/>
<StrRes Name="8702" Text="Fontes embutidas"/>
<StrRes Name="8703" Text="Impressão otimizada"/>
<StrRes Name="8704" Text="Estrutura de tópicos"/>
<StrRes Name="8705" Text="Plano de fundo"/>
<StrRes Name="8706" Text="Abrir depois de exportar"/>
<StrRes Name="8707" Text="Arquivo PDF Adobe (*.pdf)|*.pdf"/>
<StrRes Name="8708" Text=".pdf"/>
<StrRes Name="8709" Text="Transparência"/>
<StrRes Name="8710" Text="Padrão PDF"/>
<StrRes Name="8711" Text="Versão PDF"/>
<StrRes Name="8712" Text="Compactado"/>
<StrRes Name="8800" Text="Exportar para texto"/>
<StrRes Name="8801" Text="Arquivos texto (*.txt)|*.txt"/>
<StrRes Name="8802" Text=".txt"/>
<StrRes Name="8850" Text="Exportar para CSV"/>
<StrRes Name="8851" Text="Arquivo CSV (*.csv)|*.csv"/>
<StrRes Name="8852" Text=".csv"/>
<StrRes Name="8853" Text="Separador"/>
<StrRes Name="8900" Text="Exportar para E-mail"/>
<StrRes Name="8901" Text="E-mail"/>
<StrRes Name="8902" Text="Conta"/>
<StrRes Name="8903" Text="Conexão"/>
<StrRes Name="8904" Text="Destinatário"/>
<StrRes Name="8905" Text="Anexo"/>
<StrRes Name="8906" Text="Formato"/>
<StrRes Name="8907" Text="Servidor"/>
<StrRes Name="8908" Text="Porta"/>
<StrRes Name="8909" Text="Login"/>
<StrRes Name="8910" Text="Senha"/>
<StrRes Name="8911" Text="Mensagem"/>
<StrRes Name="8912" Text="Texto"/>
<StrRes Name="8913" Text="Organização"/>
<StrRes Name="8914" Text="Nome"/>
<StrRes Name="8915" Text="Assinatura"/>
<StrRes Name="8916" Text="Criar"/>
<StrRes Name="8917" Text="Assunto"/>
<StrRes Name="8918" Text="Campos requeridos não estão preenchidos"/>
<StrRes Name="8919" Text="Remetente"/>
<StrRes Name="8920" Text="Lembrar propriedades"/>
<StrRes Name="8921" Text="Endereço de e-mail"/>
<StrRes Name="8922" Text="Confirmação de leitura"/>
<StrRes Name="8923" Text="Atenciosamente"/>
<StrRes Name="8924" Text="Enviar mensagem para"/>
<StrRes Name="8925" Text="Enviar por"/>
<StrRes Name="8926" Text="Tempo limite (s)"/>
<StrRes Name="8950" Text="Contínuo"/>
<StrRes Name="8951" Text="Cabeçalho/rodapé da página"/>
<StrRes Name="8952" Text="Texto"/>
<StrRes Name="8953" Text="Cabeçalho/rodapé"/>
<StrRes Name="8954" Text="Nenhum"/>
<StrRes Name="8960" Text=".ods"/>
<StrRes Name="8961" Text=".odt"/>
<StrRes Name="8962" Text="Segurança"/>
<StrRes Name="8963" Text="Senha do proprietário"/>
<StrRes Name="8964" Text="Proprietário senha"/>
<StrRes Name="8965" Text="Usuário senha"/>
<StrRes Name="8966" Text="Imprimir o documento"/>
<StrRes Name="8967" Text="Modificar o documento"/>
<StrRes Name="8968" Text="Copiar texto e gráficos"/>
<StrRes Name="8969" Text="Adicionar ou modificar anotações de texto"/>
<StrRes Name="8970" Text="Título"/>
<StrRes Name="8971" Text="Informações do documento"/>
<StrRes Name="8972" Text="Informações"/>
<StrRes Name="8973" Text="Título"/>
<StrRes Name="8974" Text="Autor"/>
<StrRes Name="8975" Text="Assunto"/>
<StrRes Name="8976" Text="Palavras chave"/>
<StrRes Name="8977" Text="Criador"/>
<StrRes Name="8978" Text="Produtor"/>
<StrRes Name="8979" Text="Autenticação"/>
<StrRes Name="8980" Text="Permissões"/>
<StrRes Name="8981" Text="Visualizador"/>
<StrRes Name="8982" Text="Preferências do visualizador"/>
<StrRes Name="8983" Text="Esconder barra de ferramentas"/>
<StrRes Name="8984" Text="Esconder barra de menu"/>
<StrRes Name="8985" Text="Esconder interface do usuário"/>
<StrRes Name="8986" Text="Ajustar janela"/>
<StrRes Name="8987" Text="Centralizar janela"/>
<StrRes Name="8988" Text="Escala de impressão"/>
<StrRes Name="8989" Text="Configurações de exportação avançadas"/>
<StrRes Name="9000" Text="Número de fileiras:"/>
<StrRes Name="9001" Text="Dividir em planilhas "/>
<StrRes Name="9002" Text="Não dividir"/>
<StrRes Name="9003" Text="Usar páginas do relatório"/>
<StrRes Name="9004" Text="Usar impressão no pai "/>
<StrRes Name="9101" Text="Exportar para DBF"/>
<StrRes Name="9102" Text="Exportar para dBase (DBF)"/>
<StrRes Name="9103" Text=".dbf"/>
<StrRes Name="9104" Text="Falha ao carregar o arquivo "/>
<StrRes Name="9105" Text="Falha"/>
<StrRes Name="9106" Text="Nomes dos campos "/>
<StrRes Name="9107" Text="Automaticamente"/>
<StrRes Name="9108" Text="Manualmente"/>
<StrRes Name="9109" Text="Carregar do arquivo "/>
<StrRes Name="9110" Text="Arquivos de texto (*.txt)|*.txt|Todos os arquivos |*.*"/>
<StrRes Name="9111" Text="Arquivos DBF (*.dbf)|*.dbf|Todos os arquivos |*.*"/>
<StrRes Name="9151" Text="Exportar para planilha Open Document"/>
<StrRes Name="9152" Text="Exportar para texto Open Document"/>
<StrRes Name="9153" Text="Fonte"/>
<StrRes Name="9154" Text="Estilo"/>
<StrRes Name="9155" Text="Linhas da grade"/>
<StrRes Name="9156" Text="Ajustar a largura das colunas"/>
<StrRes Name="9157" Text="Somente dados"/>
<StrRes Name="9158" Text="Cabeçalho da página"/>
<StrRes Name="9159" Text="Rodapé da página"/>
<StrRes Name="9160" Text="Primeira página"/>
<StrRes Name="9161" Text="Última página"/>
<StrRes Name="9162" Text="Linhas"/>
<StrRes Name="9163" Text="Colunas"/>
<StrRes Name="9164" Text="Células"/>
<StrRes Name="9165" Text="Imagens"/>
<StrRes Name="9166" Text="Formato das imagens"/>
<StrRes Name="9167" Text="Qualidade das imagens"/>
<StrRes Name="9168" Text="Compactação"/>
<StrRes Name="9169" Text="Margens"/>
<StrRes Name="9170" Text="Superior"/>
<StrRes Name="9171" Text="Inferior"/>
<StrRes Name="9172" Text="Esquerda"/>
<StrRes Name="9173" Text="Direita"/>
<StrRes Name="9174" Text="Tamanho do papel"/>
<StrRes Name="9175" Text="Orientação"/>
<StrRes Name="9176" Text="Retrato"/>
<StrRes Name="9177" Text="Paisagem"/>
<StrRes Name="9178" Text="Escala"/>
<StrRes Name="9179" Text="Ajustar à página"/>
<StrRes Name="9180" Text="Largura"/>
<StrRes Name="9181" Text="Altura"/>
<StrRes Name="9182" Text="Cor de fundo"/>
<StrRes Name="9183" Text="Cor do texto"/>
<StrRes Name="9184" Text="Padrão"/>
<StrRes Name="9200" Text="Exportar para SVG"/>
<StrRes Name="9201" Text="Arquivos separados"/>
<StrRes Name="9203" Text="Estilos"/>
<StrRes Name="9204" Text="Figuras"/>
<StrRes Name="9205" Text="Arquivo SVG (*.svg)|*.svg"/>
<StrRes Name="9206" Text=".svg"/>
<StrRes Name="9300" Text="Exportar para PNG"/>
<StrRes Name="9301" Text="Configurações da Imagem"/>
<StrRes Name="9302" Text="Fundo transparente"/>
<StrRes Name="9303" Text="Arquivo PNG (*.png)|*.png"/>
<StrRes Name="9304" Text=".png"/>
<StrRes Name="9400" Text="Exportar para EMF"/>
<StrRes Name="9401" Text="Configurações"/>
<StrRes Name="9402" Text="Arquivos separados"/>
<StrRes Name="9403" Text="Reduzir página"/>
<StrRes Name="9404" Text="Metarquivo (*.emf)|*.emf"/>
<StrRes Name="9405" Text=".emf"/>
<StrRes Name="9406" Text="Metarquivo"/>
<StrRes Name="9512" Text="Tamanho máximo do anexo"/>
<StrRes Name="9513" Text="O anexo excede o tamanho máximo permitido"/>
<StrRes Name="RTFexport" Text="Arquivo RTF"/>
<StrRes Name="BMPexport" Text="Imagem BMP"/>
<StrRes Name="JPEGexport" Text="Imagem JPEG"/>
<StrRes Name="TIFFexport" Text="Imagem TIFF"/>
<StrRes Name="TextExport" Text="Texto (impressora matricial)"/>
<StrRes Name="XlsOLEexport" Text="Tabela Excel (OLE)"/>
<StrRes Name="HTMLexport" Text="Arquivo HTML"/>
<StrRes Name="XlsXMLexport" Text="Tabela Excel (XML)"/>
<StrRes Name="PDFexport" Text="Arquivo PDF"/>
<StrRes Name="ProgressWait" Text="Por favor, aguarde"/>
<StrRes Name="ProgressRows" Text="Configurando linhas"/>
<StrRes Name="ProgressColumns" Text="Configurando colunas"/>
<StrRes Name="ProgressStyles" Text="Configurando estilos"/>
<StrRes Name="ProgressObjects" Text="Exportando objetos"/>
<StrRes Name="TIFFexportFilter" Text="Imagem TIFF (*.tif)|*.tif"/>
<StrRes Name="BMPexportFilter" Text="Imagem BMP (*.bmp)|*.bmp"/>
<StrRes Name="JPEGexportFilter" Text="Imagem JPEG (*.jpg)|*.jpg"/>
<StrRes Name="HTMLNavFirst" Text="Início"/>
<StrRes Name="HTMLNavPrev" Text="Anterior"/>
<StrRes Name="HTMLNavNext" Text="Seguinte"/>
<StrRes Name="HTMLNavLast" Text="Fim"/>
<StrRes Name="HTMLNavRefresh" Text="Atualizar"/>
<StrRes Name="HTMLNavPrint" Text="Imprimir"/>
<StrRes Name="HTMLNavTotal" Text="Páginas"/>
<StrRes Name="SimpleTextExport" Text="Arquivo Texto"/>
<StrRes Name="CSVExport" Text="Arquivo CSV"/>
<StrRes Name="EmailExport" Text="E-mail"/>
<StrRes Name="LavrixFile" Text="Arquivo Lavrix"/>
<StrRes Name="GifexportFilter" Text="Arquivo GIF (*.gif)|*.gif"/>
<StrRes Name="GIFexport" Text="Imagem GIF"/>
<StrRes Name="ODSExportFilter" Text="Planilha Open Document (*.ods)|*.ods"/>
<StrRes Name="ODSExport" Text="Planilha Open Document "/>
<StrRes Name="ODTExportFilter" Text="Texto Open Document (*.odt)|*.odt"/>
<StrRes Name="ODTExport" Text="Texto Open Document "/>
<StrRes Name="expMailAddr" Text="Endereço ou endereços separados por vírgula "/>
<StrRes Name="expMailCert" Text="O servidor de e-mail apresentou um certificado em que este computador não confia (%s). Confira o nome do servidor; se estiver certo, instale entre os certificados confiáveis do sistema o da autoridade que emitiu o certificado do servidor, ou peça ao administrador do servidor um certificado válido, e envie de novo."/>
<StrRes Name="expCertSelfSigned" Text="o certificado foi assinado pelo próprio servidor"/>
<StrRes Name="expCertIssuer" Text="o certificado foi emitido por uma autoridade desconhecida"/>
<StrRes Name="expCertExpired" Text="o certificado está vencido"/>
<StrRes Name="expCertNotYet" Text="o certificado ainda não está valendo"/>
<StrRes Name="expCertHost" Text="o certificado é de outro servidor"/>
<StrRes Name="expCertOther" Text="o certificado não pôde ser verificado"/>
<StrRes Name="expMailLost" Text="A conexão com o servidor de e-mail foi perdida antes do fim do envio; a mensagem pode não ter sido entregue. Verifique a conexão com a internet e envie de novo."/>
<StrRes Name="PNGexport" Text="Imagem PNG"/>
<StrRes Name="EMFexport" Text="Metarquivo EMF"/>
<StrRes Name="PNGexportFilter" Text="Imagem PNG (*.png)|*.png"/>
<StrRes Name="EMFexportFilter" Text="Metarquivo EMF (*.emf)|*.emf"/>
<StrRes Name="BiffCol" Text="Coluna"/>
<StrRes Name="BiffRow" Text="Linha"/>
<StrRes Name="BiffCell" Text="Célula"/>
<StrRes Name="BiffImg" Text="Imagem"/>
<StrRes Name="xProto" Text="Protótipo"/>
<StrRes Name="xBlank" Text="Em branco"/>
<StrRes Name="HTMLExtension" Text=".html"/>
<StrRes Name="SVGDescription" Text="Arquivo SVG"/>
<StrRes Name="SVGFilter"   Text="Arquivo SVG (*.svg)|*.svg"/>
<StrRes Name="SVGExtension"   Text=".svg"/>
</Resources>
)LVXTABLE";

} // namespace

void lvxLoadExportStrings(TlvxResources *Resources)
{
    // The QByteArray constructor takes the literal up to its terminating NUL, so the whole
    // document, from the XML declaration to the closing Resources tag, goes to AddXML as one byte
    // block in the literal's UTF-8 form.
    Resources->AddXML(QByteArray(kExportsTable));
}
