-- Seed data of the demo and the tests. With the range 01000000-01999999:
--   C001 billing at the lower edge, C003 at the upper edge, C002 with two billing addresses inside,
--   C007 inside and already related to 237; C004 (billing just above, a non-billing one inside) and
--   C005 (billing just below) stay out; C006 has a billing address without cep.
INSERT INTO bancos (banco, cod_banco, nome) VALUES (1, '001', 'Banco Um');
INSERT INTO bancos (banco, cod_banco, nome) VALUES (2, '237', 'Banco Dois');
INSERT INTO bancos (banco, cod_banco, nome) VALUES (3, '0''1', 'Banco Aspas');
INSERT INTO clientes (cliente, gerador, nome) VALUES ('C001', 10, 'Cliente Um');
INSERT INTO clientes (cliente, gerador, nome) VALUES ('C002', 20, 'Cliente Dois');
INSERT INTO clientes (cliente, gerador, nome) VALUES ('C003', 30, 'Cliente Três');
INSERT INTO clientes (cliente, gerador, nome) VALUES ('C004', 40, 'Cliente Quatro');
INSERT INTO clientes (cliente, gerador, nome) VALUES ('C005', 50, 'Cliente Cinco');
INSERT INTO clientes (cliente, gerador, nome) VALUES ('C006', 60, 'Cliente Seis');
INSERT INTO clientes (cliente, gerador, nome) VALUES ('C007', 70, 'Cliente Sete');
INSERT INTO enderecos_cadastro (endereco, gerador, endereco_cobranca, cep) VALUES (101, 10, 'T', '01000000');
INSERT INTO enderecos_cadastro (endereco, gerador, endereco_cobranca, cep) VALUES (201, 20, 'T', '01500000');
INSERT INTO enderecos_cadastro (endereco, gerador, endereco_cobranca, cep) VALUES (202, 20, 'T', '01600000');
INSERT INTO enderecos_cadastro (endereco, gerador, endereco_cobranca, cep) VALUES (301, 30, 'T', '01999999');
INSERT INTO enderecos_cadastro (endereco, gerador, endereco_cobranca, cep) VALUES (401, 40, 'T', '02000000');
INSERT INTO enderecos_cadastro (endereco, gerador, endereco_cobranca, cep) VALUES (402, 40, 'F', '01500000');
INSERT INTO enderecos_cadastro (endereco, gerador, endereco_cobranca, cep) VALUES (501, 50, 'T', '00999999');
INSERT INTO enderecos_cadastro (endereco, gerador, endereco_cobranca, cep) VALUES (601, 60, 'T', NULL);
INSERT INTO enderecos_cadastro (endereco, gerador, endereco_cobranca, cep) VALUES (602, 60, 'F', '01200000');
INSERT INTO enderecos_cadastro (endereco, gerador, endereco_cobranca, cep) VALUES (701, 70, 'T', '01300000');
INSERT INTO clientes_bancos (cliente, banco) VALUES ('C004', 2);
INSERT INTO clientes_bancos (cliente, banco) VALUES ('C007', 2);
INSERT INTO clientes_bancos (cliente, banco) VALUES ('C005', 1);
INSERT INTO clientes_bancos (cliente, banco) VALUES ('C006', 3);
