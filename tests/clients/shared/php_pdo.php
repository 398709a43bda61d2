<?php
// PHP PDO_ODBC: writes through the connection while a result of it is still open.
$options = [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION,
            PDO::ODBC_ATTR_USE_CURSOR_LIBRARY => PDO::ODBC_SQL_USE_DRIVER];
$db = new PDO('odbc:' . getenv('QRN_CONNECT'), '', '', $options);
foreach (["CREATE TABLE W (NAME CHAR(10), N DOUBLE)", "INSERT INTO W (NAME, N) VALUES ('a', 1)",
          "INSERT INTO W (NAME, N) VALUES ('b', 2)", "INSERT INTO W (NAME, N) VALUES ('c', 3)"] as $sql)
    $db->exec($sql);
$result = $db->query('SELECT NAME, N FROM W', PDO::FETCH_NUM);
$row = $result->fetch();
echo rtrim($row[0]), ' ', $row[1], "\n";
foreach (["UPDATE W SET N = 20 WHERE NAME = 'b'", "DELETE FROM W WHERE NAME = 'c'",
          "INSERT INTO W (NAME, N) VALUES ('d', 4)"] as $sql)
    $db->exec($sql);
while ($row = $result->fetch()) echo rtrim($row[0]), ' ', $row[1], "\n";
$result = null;
foreach ($db->query('SELECT NAME, N FROM W', PDO::FETCH_NUM) as $row) echo 'after: ', rtrim($row[0]), ' ', $row[1], "\n";
