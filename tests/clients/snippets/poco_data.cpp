// Poco Data's ODBC connector on the Unicode library. Text comes and goes as UTF-8
// std::string.
// Build: g++ -std=c++17 -o poco_data poco_data.cpp -lPocoDataODBC -lPocoData -lPocoFoundation
#include <Poco/Data/ODBC/Connector.h>
#include <Poco/Data/RecordSet.h>
#include <Poco/Data/Session.h>
#include <Poco/Data/Statement.h>
#include <Poco/Exception.h>
#include <Poco/String.h>
#include <cstdlib>
#include <iostream>
#include <string>

using namespace Poco::Data::Keywords;
using Poco::Data::RecordSet;
using Poco::Data::Session;
using Poco::Data::Statement;

// Prints every row of a statement; the statement (and with it the tables it read) is closed at the end.
static void show(Statement statement) {
    statement.execute();
    RecordSet rows(statement);
    for (std::size_t row = 0; row < rows.rowCount(); ++row) {
        for (std::size_t i = 0; i < rows.columnCount(); ++i) {
            std::cout << (i ? " | " : "")
                      << (rows.isNull(i, row) ? std::string("NULL") : Poco::trimRight(rows.value(i, row).convert<std::string>()));
        }
        std::cout << "\n";
    }
}

// Runs a write and returns its row count; the statement is closed before the next one opens the table.
static std::size_t write(Statement statement) {
    return statement.execute();
}

int main() {
    Poco::Data::ODBC::Connector::registerConnector();
    try {
        Session byDsn("ODBC", "DSN=" + std::string(std::getenv("QRN_DSN")));  // by data source
        {
            Statement all(byDsn);
            all << "SELECT * FROM ROADS", now;
            RecordSet columns(all);
            for (std::size_t i = 0; i < columns.columnCount(); ++i)
                std::cout << (i ? " | " : "") << columns.columnName(i);
            std::cout << "\n";
        }
        byDsn.close();

        Session db("ODBC", std::getenv("QRN_CONNECT"));  // by connection string
        show(db << "SELECT T.NAME, R.FeatureId, R.LANES, R.TOLL FROM TOWNS T, ROADS R "
                   "WHERE T.ROAD = R.FeatureId ORDER BY T.ROAD DESC");
        double lanes = 1;
        show((db << "SELECT NAME FROM ROADS WHERE LANES > ? ORDER BY LANES", use(lanes)));

        std::string city = "São Paulo 🗺", ring = "Łódź Ring";
        double newLanes = 1, moreLanes = 3.5;
        bool toll = false;
        std::cout << write((db << "INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)", use(city), use(newLanes),
                            use(toll))) << "\n";
        std::cout << write((db << "UPDATE ROADS SET LANES = ? WHERE NAME = ?", use(moreLanes), use(city))) << "\n";
        std::cout << write((db << "DELETE FROM ROADS WHERE NAME = ?", use(ring))) << "\n";
        show(db << "SELECT FeatureId, NAME, LANES, TOLL FROM ROADS ORDER BY FeatureId");
        db.close();
    } catch (const Poco::Exception& error) {
        std::cerr << error.displayText() << "\n";
        return 1;
    }
    return 0;
}
