// Node's odbc package. Autocommit stays on here (beginTransaction, commit and rollback work too, with
// the Unicode library). Text is UTF-8.
const odbc = require('odbc');
const show = (row) => console.log(row.map((v) => (v === null ? 'NULL' : String(v).trimEnd())).join(' | '));

async function main() {
  let db = await odbc.connect(`DSN=${process.env.QRN_DSN}`);                 // by data source
  show((await db.tables(null, null, '%', 'TABLE')).map((t) => t.TABLE_NAME).sort());
  show((await db.columns(null, null, 'ROADS', '%')).map((c) => c.COLUMN_NAME));
  await db.close();

  db = await odbc.connect(process.env.QRN_CONNECT);                          // by connection string
  const join = await db.query('SELECT T.NAME, R.FeatureId, R.LANES, R.TOLL FROM TOWNS T, ROADS R ' +
                              'WHERE T.ROAD = R.FeatureId ORDER BY T.ROAD DESC');
  join.forEach((row) => show(Object.values(row)));
  (await db.query('SELECT NAME FROM ROADS WHERE LANES > ? ORDER BY LANES', [1])).forEach((r) => show([r.NAME]));
  for (const [sql, values] of [['INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)', ['Café Lane', 1, 0]],
                               ['UPDATE ROADS SET LANES = ? WHERE NAME = ?', [3, 'Café Lane']],
                               ['DELETE FROM ROADS WHERE NAME = ?', ['Łódź Ring']]]) {
    console.log((await db.query(sql, values)).count);
  }
  (await db.query('SELECT FeatureId, NAME, LANES, TOLL FROM ROADS ORDER BY FeatureId')).forEach(
    (r) => show([r.FeatureId, r.NAME, r.LANES, r.TOLL]));
  await db.close();
}
main().catch((error) => { console.error(error); process.exit(1); });
