<?php
// PHP odbc: writes through the connection while a result of it is still open.
$db = odbc_connect(getenv('QRN_CONNECT'), '', '');
foreach (["CREATE TABLE W (NAME CHAR(10), N DOUBLE)", "INSERT INTO W (NAME, N) VALUES ('a', 1)",
          "INSERT INTO W (NAME, N) VALUES ('b', 2)", "INSERT INTO W (NAME, N) VALUES ('c', 3)"] as $sql)
    odbc_exec($db, $sql) or die(odbc_errormsg($db) . "\n");
$result = odbc_exec($db, 'SELECT NAME, N FROM W');
odbc_fetch_row($result);
echo rtrim(odbc_result($result, 1)), ' ', odbc_result($result, 2), "\n";
foreach (["UPDATE W SET N = 20 WHERE NAME = 'b'", "DELETE FROM W WHERE NAME = 'c'",
          "INSERT INTO W (NAME, N) VALUES ('d', 4)"] as $sql)
    odbc_exec($db, $sql) or die(odbc_errormsg($db) . "\n");
while (odbc_fetch_row($result)) echo rtrim(odbc_result($result, 1)), ' ', odbc_result($result, 2), "\n";
odbc_free_result($result);
$result = odbc_exec($db, 'SELECT NAME, N FROM W');
while (odbc_fetch_row($result)) echo 'after: ', rtrim(odbc_result($result, 1)), ' ', odbc_result($result, 2), "\n";
odbc_close($db);
