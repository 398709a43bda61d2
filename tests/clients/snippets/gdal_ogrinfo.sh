# GDAL's ogrinfo: the attribute file itself, and the database through GDAL's read-only ODBC driver.
set -e
ogrinfo -ro -q -al "$QRN_DIR/ROADS.DBF" | grep ' = '                      # the .DBF as a table
ogrinfo -ro -q "ODBC:DSN=$QRN_DSN" | sort                                 # tables, by data source
ogrinfo -ro -so "ODBC:$QRN_CONNECT" ROADS | grep -E '^\w+: (Real|String)' # columns, by connection string
ogrinfo -ro -q "ODBC:$QRN_CONNECT" -sql "SELECT T.NAME, R.FeatureId, R.LANES, R.TOLL FROM TOWNS T, ROADS R
  WHERE T.ROAD = R.FeatureId ORDER BY T.ROAD DESC" | grep ' = ' | sed 's/ *$//'
