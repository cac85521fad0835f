-- 10,000 clients with one billing address each inside 03000000-03999999 (added to the demo seed).
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
INSERT INTO clientes (cliente, gerador, nome) SELECT printf('B%05d', i), 100000 + i, 'Cliente ' || i FROM n;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
INSERT INTO enderecos_cadastro (endereco, gerador, endereco_cobranca, cep)
SELECT 100000 + i, 100000 + i, 'T', printf('03%06d', i * 99) FROM n;
