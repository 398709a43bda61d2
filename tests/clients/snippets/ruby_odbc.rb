# Ruby's ruby-odbc in its wide mode (odbc_utf8): text comes as UTF-8 strings (characters of the
# Basic Multilingual Plane: ruby-odbc does not carry the others). Debian's build needs
# the driver manager loaded first: run it as LD_PRELOAD=libodbc.so.2 ruby ruby_odbc.rb.
# Autocommit stays on here.
require 'odbc_utf8'

def show(*values)
  puts values.map { |v| v.nil? ? 'NULL' : v.to_s.rstrip }.join(' | ')
end

def rows(statement)
  all = statement.fetch_all || []
  statement.drop  # lets writers at the table
  all
end

ODBC.connect(ENV['QRN_DSN']) do |db|                                       # by data source
  tables = db.tables
  show(*tables.each_hash.map { |row| row['TABLE_NAME'] }.sort)
  tables.drop
  columns = db.columns('ROADS')
  show(*columns.each_hash.map { |row| row['COLUMN_NAME'] })
  columns.drop
end

db = ODBC::Database.new.drvconnect(ENV['QRN_CONNECT'])                     # by connection string
rows(db.run('SELECT T.NAME, R.FeatureId, R.LANES, R.TOLL FROM TOWNS T, ROADS R ' \
            'WHERE T.ROAD = R.FeatureId ORDER BY T.ROAD DESC')).each { |row| show(*row) }
rows(db.run('SELECT NAME FROM ROADS WHERE LANES > ? ORDER BY LANES', 1)).each { |row| show(*row) }
puts db.do('INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)', 'São Paulo', 1, 0)
puts db.do('UPDATE ROADS SET LANES = ? WHERE NAME = ?', 3.5, 'São Paulo')
puts db.do('DELETE FROM ROADS WHERE NAME = ?', 'Łódź Ring')
rows(db.run('SELECT FeatureId, NAME, LANES, TOLL FROM ROADS ORDER BY FeatureId')).each { |row| show(*row) }
db.disconnect
