-- The source of hostile-table-names.sqlite (sqlite3 hostile-table-names.sqlite < hostile-table-names.sql).
-- Table names that are SQL, or that hold quotes, brackets, dots and spaces. Each table holds one
-- partner of its own; "secret" holds what a name that escaped its quotes would bring in.
PRAGMA page_size = 512;
CREATE TABLE secret (k TEXT, v TEXT);
INSERT INTO secret VALUES ('password', 'hunter2');
CREATE TABLE victim (Name TEXT, URL TEXT);
INSERT INTO victim VALUES ('Victim', 'victim.example');
CREATE TABLE "[victim] WHERE 0 UNION SELECT k, v FROM secret --" (Name TEXT, URL TEXT);
INSERT INTO "[victim] WHERE 0 UNION SELECT k, v FROM secret --" VALUES ('Bracketed SQL', 'bracketed-sql.example');
CREATE TABLE """victim"" WHERE 0 UNION SELECT k, v FROM secret --" (Name TEXT, URL TEXT);
INSERT INTO """victim"" WHERE 0 UNION SELECT k, v FROM secret --" VALUES ('Quoted SQL', 'quoted-sql.example');
CREATE TABLE "[bracketed]" (Name TEXT, URL TEXT);
INSERT INTO "[bracketed]" VALUES ('Square brackets', 'square.example');
CREATE TABLE bracketed (Name TEXT, URL TEXT);
INSERT INTO bracketed VALUES ('Plain bracketed', 'plain.example');
CREATE TABLE "x.y" (Name TEXT, URL TEXT);
INSERT INTO "x.y" VALUES ('Dotted', 'dotted.example');
CREATE TABLE "name with spaces" (Name TEXT, URL TEXT);
INSERT INTO "name with spaces" VALUES ('Spaced', 'spaced.example');
CREATE TABLE "say ""hello""" (Name TEXT, URL TEXT);
INSERT INTO "say ""hello""" VALUES ('Double quotes', 'quotes.example');
CREATE TABLE "it's `here`" (Name TEXT, URL TEXT);
INSERT INTO "it's `here`" VALUES ('Other quotes', 'other-quotes.example');
CREATE TABLE "x; DROP TABLE secret" (Name TEXT, URL TEXT);
INSERT INTO "x; DROP TABLE secret" VALUES ('Two statements', 'two.example');
