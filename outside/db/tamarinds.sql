-- The demo database "tamarinds": the tables FIXUPDATES works on and the stand-in server's
-- procedure catalogue. Valid on SQLite and PostgreSQL. Postal codes (cep) and bank codes are
-- zero-padded texts: compared as text, leading zeros kept.
CREATE TABLE bancos (
  banco      INTEGER      NOT NULL PRIMARY KEY,   -- internal bank id, what clientes_bancos stores
  cod_banco  VARCHAR(3)   NOT NULL UNIQUE,        -- bank code as in the bank's file; unique, since
  nome       VARCHAR(60)                          -- FIXUPDATES looks it up in scalar subqueries
);
CREATE TABLE clientes (
  cliente    VARCHAR(20)  NOT NULL PRIMARY KEY,
  gerador    INTEGER      NOT NULL,               -- registration shared with the client's addresses
  nome       VARCHAR(60)
);
CREATE INDEX clientes_gerador ON clientes (gerador);
CREATE TABLE enderecos_cadastro (
  endereco           INTEGER     NOT NULL PRIMARY KEY,
  gerador            INTEGER     NOT NULL,
  endereco_cobranca  CHAR(1)     NOT NULL DEFAULT 'F',   -- 'T' = billing address
  cep                VARCHAR(8)
);
CREATE INDEX enderecos_cadastro_cep ON enderecos_cadastro (cep);
CREATE TABLE clientes_bancos (
  cliente    VARCHAR(20)  NOT NULL REFERENCES clientes (cliente),
  banco      INTEGER      NOT NULL REFERENCES bancos (banco),
  PRIMARY KEY (cliente, banco)
);
CREATE TABLE orv_procedures (
  nome   VARCHAR(128) NOT NULL PRIMARY KEY,       -- upper case
  corpo  TEXT         NOT NULL                    -- one statement of the server's dialect
);
-- Relates a client to a bank unless already related (the selection may list a client twice).
-- An empty BANCO (unknown bank code) fails on NOT NULL instead of being skipped.
INSERT INTO orv_procedures (nome, corpo) VALUES ('TAMARINDS.CLIENTES_BANCOS.RELACIONA',
'INSERT INTO clientes_bancos (cliente, banco)
 SELECT :CLIENTE, CAST(NULLIF(:BANCO, '''') AS INTEGER)
 WHERE NOT EXISTS (SELECT 1 FROM clientes_bancos
                   WHERE cliente = :CLIENTE AND banco = CAST(NULLIF(:BANCO, '''') AS INTEGER))');
