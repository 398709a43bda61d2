# Perl DBI with DBD::ODBC. AutoCommit stays on here (AutoCommit => 0 with commit and rollback works
# too, with the Unicode library). Text goes in and
# comes out as UTF-8 bytes (decode with Encode if you want characters).
use strict;
use warnings;
use DBI;

my %attr = (RaiseError => 1, PrintError => 0, AutoCommit => 1);
sub show { print join(' | ', map { defined $_ ? $_ =~ s/ +$//r : 'NULL' } @_), "\n" }

my $dbh = DBI->connect("dbi:ODBC:$ENV{QRN_DSN}", '', '', \%attr);     # by data source
show(sort map { $_->{TABLE_NAME} } @{ $dbh->table_info('', '', '%', 'TABLE')->fetchall_arrayref({}) });
show(map { $_->{COLUMN_NAME} } @{ $dbh->column_info('', '', 'ROADS', '%')->fetchall_arrayref({}) });
$dbh->disconnect;

$dbh = DBI->connect("dbi:ODBC:$ENV{QRN_CONNECT}", '', '', \%attr);    # by connection string
my $rows = $dbh->selectall_arrayref(
    'SELECT T.NAME, R.FeatureId, R.LANES, R.TOLL FROM TOWNS T, ROADS R WHERE T.ROAD = R.FeatureId ORDER BY T.ROAD DESC');
show(@$_) for @$rows;
show(@$_) for @{ $dbh->selectall_arrayref('SELECT NAME FROM ROADS WHERE LANES > ? ORDER BY LANES', undef, 1) };
print $dbh->do('INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)', undef, 'Café Lane', 1, 0), "\n";
print $dbh->do('UPDATE ROADS SET LANES = ? WHERE NAME = ?', undef, 3, 'Café Lane'), "\n";
print $dbh->do('DELETE FROM ROADS WHERE NAME = ?', undef, 'Łódź Ring'), "\n";
show(@$_) for @{ $dbh->selectall_arrayref('SELECT FeatureId, NAME, LANES, TOLL FROM ROADS ORDER BY FeatureId') };
$dbh->disconnect;
