// Qt 5's QODBC on the Unicode library (Qt passes every statement through the wide calls).
// Build: g++ -std=c++17 -fPIC -o qt_qsqldatabase qt_qsqldatabase.cpp $(pkg-config --cflags --libs Qt5Sql)
#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariantList>
#include <cstdio>
#include <cstdlib>

// Opens two named connections in turn and prints what comes back as lines of text. The first one
// lists the tables and the columns of ROADS; the second runs queries and writes with bound values,
// then reads the table back. A statement goes through run, whose executed query is either walked
// by showRows or asked for its affected row count. A failed open or execution prints the error and
// exits with code 1.
static void show(const QStringList& values) {
    std::printf("%s\n", values.join(" | ").toUtf8().constData());
}

static QSqlQuery run(QSqlDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery query(db);
    query.prepare(sql);
    // Values bind by position, so the list must follow the order of the ? marks: {3.5, city} sets
    // LANES to 3.5 where NAME equals city.
    for (const QVariant& value : values) query.addBindValue(value);
    if (!query.exec()) {
        std::fprintf(stderr, "%s\n", query.lastError().text().toUtf8().constData());
        std::exit(1);
    }
    return query;
}

static void showRows(QSqlQuery query) {
    // A freshly executed query stands before its first row, so the first next() moves onto it.
    while (query.next()) {
        QStringList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << (query.isNull(i) ? QString("NULL") : query.value(i).toString().trimmed());
        show(row);
    }
}

static QSqlDatabase open(const QString& name, const QString& connection) {
    QSqlDatabase db = QSqlDatabase::addDatabase("QODBC", name);
    db.setDatabaseName(connection);
    if (!db.open()) {
        std::fprintf(stderr, "%s\n", db.lastError().text().toUtf8().constData());
        std::exit(1);
    }
    return db;
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    {
        QSqlDatabase db = open("by_dsn", qEnvironmentVariable("QRN_DSN"));  // by data source name
        QStringList tables = db.tables();
        // Sorted so that the output does not depend on the order in which the driver lists tables.
        tables.sort();
        show(tables);
        QSqlRecord columns = db.record("ROADS");
        QStringList names;
        for (int i = 0; i < columns.count(); ++i) names << columns.fieldName(i);
        show(names);
        db.close();
    }
    {
        QSqlDatabase db = open("by_string", qEnvironmentVariable("QRN_CONNECT"));  // by connection string
        showRows(run(db, "SELECT T.NAME, R.FeatureId, R.LANES, R.TOLL FROM TOWNS T, ROADS R "
                         "WHERE T.ROAD = R.FeatureId ORDER BY T.ROAD DESC"));
        showRows(run(db, "SELECT NAME FROM ROADS WHERE LANES > ? ORDER BY LANES", {1}));
        const QString city = QString::fromUtf8("São Paulo \U0001F5FA");
        show({QString::number(run(db, "INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)",
                                  {city, 1.0, false}).numRowsAffected())});
        show({QString::number(run(db, "UPDATE ROADS SET LANES = ? WHERE NAME = ?", {3.5, city}).numRowsAffected())});
        show({QString::number(run(db, "DELETE FROM ROADS WHERE NAME = ?", {QString::fromUtf8("Łódź Ring")})
                                  .numRowsAffected())});
        showRows(run(db, "SELECT FeatureId, NAME, LANES, TOLL FROM ROADS ORDER BY FeatureId"));
        db.close();
    }
    // removeDatabase expects no QSqlDatabase or query to be using the connection still, which is
    // why each db lives in a block of its own above.
    QSqlDatabase::removeDatabase("by_dsn");
    QSqlDatabase::removeDatabase("by_string");
    return 0;
}
