-- The source of hostile-table-names.sqlite (sqlite3 hostile-table-names.sqlite < hostile-table-names.sql).
-- Table names that are SQL, or that hold quotes, brackets, dots and spaces. Each table holds one
-- partner of its own; "secret" holds what a name that escaped its quotes would bring in.
PRAGMA page_size = 512;
CREATE TABLE secret (k TEXT, v TEXT);
INSERT INTO secret VALUES ('password', 'hunter2');
CREATE TABLE victim (Name TEXT, URL TEXT, "Required String" TEXT);
INSERT INTO victim VALUES ('Victim', 'victim.example', 'mysite.com');
CREATE TABLE "[victim] WHERE 0 UNION SELECT k, v FROM secret --" (Name TEXT, URL TEXT, "Required String" TEXT);
INSERT INTO "[victim] WHERE 0 UNION SELECT k, v FROM secret --" VALUES ('Bracketed SQL', 'bracketed-sql.example', 'mysite.com');
CREATE TABLE """victim"" WHERE 0 UNION SELECT k, v FROM secret --" (Name TEXT, URL TEXT, "Required String" TEXT);
INSERT INTO """victim"" WHERE 0 UNION SELECT k, v FROM secret --" VALUES ('Quoted SQL', 'quoted-sql.example', 'mysite.com');
CREATE TABLE "[bracketed]" (Name TEXT, URL TEXT, "Required String" TEXT);
INSERT INTO "[bracketed]" VALUES ('Square brackets', 'square.example', 'mysite.com');
CREATE TABLE bracketed (Name TEXT, URL TEXT, "Required String" TEXT);
INSERT INTO bracketed VALUES ('Plain bracketed', 'plain.example', 'mysite.com');
CREATE TABLE "x.y" (Name TEXT, URL TEXT, "Required String" TEXT);
INSERT INTO "x.y" VALUES ('Dotted', 'dotted.example', 'mysite.com');
CREATE TABLE "name with spaces" (Name TEXT, URL TEXT, "Required String" TEXT);
INSERT INTO "name with spaces" VALUES ('Spaced', 'spaced.example', 'mysite.com');
CREATE TABLE "say ""hello""" (Name TEXT, URL TEXT, "Required String" TEXT);
INSERT INTO "say ""hello""" VALUES ('Double quotes', 'quotes.example', 'mysite.com');
CREATE TABLE "it's `here`" (Name TEXT, URL TEXT, "Required String" TEXT);
INSERT INTO "it's `here`" VALUES ('Other quotes', 'other-quotes.example', 'mysite.com');
CREATE TABLE "x; DROP TABLE secret" (Name TEXT, URL TEXT, "Required String" TEXT);
INSERT INTO "x; DROP TABLE secret" VALUES ('Two statements', 'two.example', 'mysite.com');
