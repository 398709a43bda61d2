<?php
// PHP's odbc extension. Autocommit stays on here (odbc_autocommit, odbc_commit and odbc_rollback work
// too, with the Unicode library). Text is UTF-8 bytes.
set_error_handler(fn($number, $message) => throw new ErrorException($message));  // no silent warnings
function show($row) {
    echo implode(' | ', array_map(fn($v) => $v === null ? 'NULL' : rtrim($v), $row)), "\n";
}
function rows($result, $column = null) {  // every row, or one named column of every row
    $all = [];
    while ($row = odbc_fetch_array($result)) $all[] = $column === null ? array_values($row) : $row[$column];
    odbc_free_result($result);  // lets writers at the table
    return $all;
}

$db = odbc_connect(getenv('QRN_DSN'), '', '');                       // by data source
$tables = rows(odbc_tables($db, null, null, '%', 'TABLE'), 'TABLE_NAME');
sort($tables);
show($tables);
show(rows(odbc_columns($db, null, null, 'ROADS', '%'), 'COLUMN_NAME'));
odbc_close($db);

$db = odbc_connect(getenv('QRN_CONNECT'), '', '');                   // by connection string
array_map('show', rows(odbc_exec($db, 'SELECT T.NAME, R.FeatureId, R.LANES, R.TOLL FROM TOWNS T, ROADS R '
                                    . 'WHERE T.ROAD = R.FeatureId ORDER BY T.ROAD DESC')));
$select = odbc_prepare($db, 'SELECT NAME FROM ROADS WHERE LANES > ? ORDER BY LANES');
odbc_execute($select, [1]);
array_map('show', rows($select));
foreach ([['INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)', ['Café Lane', 1, 0]],
          ['UPDATE ROADS SET LANES = ? WHERE NAME = ?', [3, 'Café Lane']],
          ['DELETE FROM ROADS WHERE NAME = ?', ['Łódź Ring']]] as [$sql, $values]) {
    $statement = odbc_prepare($db, $sql);
    odbc_execute($statement, $values);
    echo odbc_num_rows($statement), "\n";
    odbc_free_result($statement);
}
array_map('show', rows(odbc_exec($db, 'SELECT FeatureId, NAME, LANES, TOLL FROM ROADS ORDER BY FeatureId')));
odbc_close($db);
