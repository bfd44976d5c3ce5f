-- Schema of the data file gerador_dados.db3. The program runs this script
-- once, at a start that finds no data file in the user's data folder; its
-- windows and datasets never create a table.
--
-- Declared types decide the field classes the data layer gives each column:
-- INTEGER PRIMARY KEY and BIGINT are 64-bit integers, VARCHAR(n) and CHAR(n)
-- are wide strings of n characters (CHAR is fixed length), DOUBLE is a
-- float, DATE, TIME and DATETIME hold ISO text, BLOB holds bytes.
PRAGMA encoding = 'UTF-16le';

BEGIN TRANSACTION;

CREATE TABLE EMPRESA (
    EMP_CODIGO      INTEGER PRIMARY KEY,
    EMP_NOME        VARCHAR(200),
    EMP_APELIDO     VARCHAR(100),
    EMP_DOC_FIN     VARCHAR(38),
    EMP_DOC_ID      VARCHAR(50),
    EMP_TELEFONE    VARCHAR(30),
    EMP_FAX         VARCHAR(30),
    EMP_CELULAR     VARCHAR(30),
    EMP_EMAIL       VARCHAR(200),
    EMP_LOGADOURO   VARCHAR(200),
    EMP_NUMERO      VARCHAR(30),
    EMP_COMPLEMENTO VARCHAR(50),
    EMP_BAIRRO      VARCHAR(200),
    EMP_CEP         VARCHAR(22),
    EMP_CIDADE      VARCHAR(200),
    EMP_PAIS        VARCHAR(100),
    EMP_ESTADO      VARCHAR(4),
    EMP_SLOGAN      VARCHAR(510),
    EMP_IMAGEM      BLOB
);

CREATE TABLE CLIENTES (
    CLI_CODIGO      INTEGER PRIMARY KEY,
    CLI_NOME        VARCHAR(200) NOT NULL,
    CLI_APELIDO     VARCHAR(100),
    CLI_SEXO        VARCHAR(18),
    CLI_CIVIL       VARCHAR(50),
    CLI_DOC_FIN     VARCHAR(38),
    CLI_DOC_ID      VARCHAR(50),
    CLI_NASCIMENTO  DATE,
    CLI_TELEFONE    VARCHAR(30),
    CLI_FAX         VARCHAR(30),
    CLI_CELULAR     VARCHAR(30),
    CLI_EMAIL       VARCHAR(200),
    CLI_GRUPO       BIGINT,
    CLI_CASA        VARCHAR(50),
    CLI_PROFISSAO   VARCHAR(100),
    CLI_EMPRESA     VARCHAR(200),
    CLI_SALARIO     DOUBLE,
    CLI_LIMITE      DOUBLE,
    CLI_CADASTRO    DATE,
    CLI_ALTERACAO   DATE,
    CLI_LOGADOURO   VARCHAR(200),
    CLI_NUMERO      VARCHAR(30),
    CLI_COMPLEMENTO VARCHAR(50),
    CLI_BAIRRO      VARCHAR(200),
    CLI_CEP         VARCHAR(22),
    CLI_CIDADE      VARCHAR(200),
    CLI_ESTADO      VARCHAR(4),
    CLI_PAIS        VARCHAR(100),
    CLI_PAI         VARCHAR(200),
    CLI_MAE         VARCHAR(200),
    CLI_CONJUGUE    VARCHAR(200),
    CLI_OBS         VARCHAR(510),
    CLI_STATUS      BIGINT,
    CLI_FOTO        BLOB,
    CLI_AV1         VARCHAR(200),
    CLI_AV2         VARCHAR(200)
);

CREATE TABLE RECEBER (
    REC_CODIGO         INTEGER PRIMARY KEY,
    REC_CLIENTE        BIGINT,
    REC_CONTA          CHAR(30),
    REC_PARCELA        VARCHAR(5),
    REC_DOCUMENTO      VARCHAR(25),
    REC_DT_EMISSAO     DATE NOT NULL,
    REC_HR_EMISSAO     TIME NOT NULL,
    REC_DT_VENCIMENTO  DATE,
    REC_DT_RECEBIMENTO DATE,
    REC_HR_RECEBIMENTO TIME,
    REC_VR_CUSTO       DOUBLE,
    REC_VR_TOTAL       DOUBLE NOT NULL,
    REC_VR_RECEBIDO    DOUBLE,
    REC_FUNCIONARIO    BIGINT,
    REC_COMISSAO       DOUBLE,
    REC_OBS            VARCHAR(510)
);

CREATE TABLE RECIBOS (
    RECIBO_CODIGO    INTEGER PRIMARY KEY,
    RECIBO_NUMERO    BIGINT,
    RECIBO_VALOR     DOUBLE NOT NULL,
    RECIBO_CLIENTE   BIGINT NOT NULL,
    RECIBO_EXTENSO   VARCHAR(510) NOT NULL,
    RECIBO_DATA      DATE NOT NULL,
    RECIBO_REFERENTE VARCHAR(510) NOT NULL
);

-- The company profile is edited in place: one empty row from the start.
INSERT INTO EMPRESA DEFAULT VALUES;

COMMIT;
