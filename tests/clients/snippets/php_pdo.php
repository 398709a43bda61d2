<?php
// PHP's PDO_ODBC. Autocommit stays on here (beginTransaction, commit and rollBack work too, with the
// Unicode library). Text is UTF-8 bytes.
function show($row) {
    echo implode(' | ', array_map(fn($v) => $v === null ? 'NULL' : rtrim($v), $row)), "\n";
}
$options = [PDO::ATTR_ERRMODE => PDO::ERRMODE_EXCEPTION];

$db = new PDO('odbc:' . getenv('QRN_DSN'), '', '', $options);       // by data source
$columns = $db->query('SELECT * FROM ROADS');
show(array_map(fn($i) => $columns->getColumnMeta($i)['name'], range(0, $columns->columnCount() - 1)));
$columns = null;  // lets writers at the table
$db = null;

$db = new PDO('odbc:' . getenv('QRN_CONNECT'), '', '', $options);   // by connection string
foreach ($db->query('SELECT T.NAME, R.FeatureId, R.LANES, R.TOLL FROM TOWNS T, ROADS R '
                    . 'WHERE T.ROAD = R.FeatureId ORDER BY T.ROAD DESC', PDO::FETCH_NUM) as $row) show($row);
$statement = $db->prepare('SELECT NAME FROM ROADS WHERE LANES > ? ORDER BY LANES');
$statement->execute([1]);
foreach ($statement->fetchAll(PDO::FETCH_NUM) as $row) show($row);
$statement = null;
foreach ([['INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)', ['Café Lane', 1, 0]],
          ['UPDATE ROADS SET LANES = ? WHERE NAME = ?', [3, 'Café Lane']],
          ['DELETE FROM ROADS WHERE NAME = ?', ['Łódź Ring']]] as [$sql, $values]) {
    $statement = $db->prepare($sql);
    $statement->execute($values);
    echo $statement->rowCount(), "\n";
    $statement = null;
}
foreach ($db->query('SELECT FeatureId, NAME, LANES, TOLL FROM ROADS ORDER BY FeatureId', PDO::FETCH_NUM) as $row)
    show($row);
