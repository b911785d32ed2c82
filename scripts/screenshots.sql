-- Rows the screenshot tour shows: one statement per line, record 1 of each table exists.
INSERT INTO cultura (id, nome) VALUES (1, 'SOJA'), (2, 'MILHO'), (3, 'ALGODAO'), (4, 'TRIGO')
