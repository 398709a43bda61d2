%% Erlang's odbc application (erlang-odbc) on the Unicode library. Text columns come back as UTF-16
%% binaries and text parameters go in as UTF-16 (sql_wvarchar); auto_commit stays on (odbc's
%% default).
-mode(compile).

text(Value) -> unicode:characters_to_binary(Value, {utf16, little}, utf8).
wide(Value) -> unicode:characters_to_binary(Value, utf8, {utf16, little}).

show(Values) ->
    Shown = [case V of
                 null -> "NULL";
                 B when is_binary(B) -> string:trim(text(B), trailing);
                 F when is_float(F) -> float_to_list(F, [short]);
                 Other -> io_lib:format("~p", [Other])
             end || V <- Values],
    io:format("~ts~n", [lists:join(" | ", Shown)]).

rows({selected, _Columns, Rows}) -> [show(tuple_to_list(Row)) || Row <- Rows].

main(_) ->
    ok = io:setopts([{encoding, unicode}]),
    ok = odbc:start(),
    Options = [{binary_strings, on}],
    {ok, ByDsn} = odbc:connect("DSN=" ++ os:getenv("QRN_DSN"), Options),          % by data source
    {ok, Columns} = odbc:describe_table(ByDsn, "ROADS"),
    io:format("~ts~n", [lists:join(" | ", [Name || {Name, _Type} <- Columns])]),
    ok = odbc:disconnect(ByDsn),

    {ok, Db} = odbc:connect(os:getenv("QRN_CONNECT"), Options),                   % by connection string
    rows(odbc:sql_query(Db, "SELECT T.NAME, R.FeatureId, R.LANES, R.TOLL FROM TOWNS T, ROADS R "
                            "WHERE T.ROAD = R.FeatureId ORDER BY T.ROAD DESC")),
    rows(odbc:param_query(Db, "SELECT NAME FROM ROADS WHERE LANES > ? ORDER BY LANES", [{sql_double, [1.0]}])),
    City = wide(<<"São Paulo 🗺"/utf8>>),
    [io:format("~p~n", [Count]) || {updated, Count} <- [
        odbc:param_query(Db, "INSERT INTO ROADS (NAME, LANES, TOLL) VALUES (?, ?, ?)",
                         [{{sql_wvarchar, 24}, [City]}, {sql_double, [1.0]}, {sql_bit, [false]}]),
        odbc:param_query(Db, "UPDATE ROADS SET LANES = ? WHERE NAME = ?",
                         [{sql_double, [3.5]}, {{sql_wvarchar, 24}, [City]}]),
        odbc:param_query(Db, "DELETE FROM ROADS WHERE NAME = ?", [{{sql_wvarchar, 24}, [wide(<<"Łódź Ring"/utf8>>)]}])]],
    rows(odbc:sql_query(Db, "SELECT FeatureId, NAME, LANES, TOLL FROM ROADS ORDER BY FeatureId")),
    %% With several values a column, one param_query writes a row for each.
    {updated, Towns} = odbc:param_query(Db, "INSERT INTO TOWNS (NAME, ROAD) VALUES (?, ?)",
                                        [{{sql_wvarchar, 24}, [wide(<<"Kraków"/utf8>>), wide(<<"Óbidos"/utf8>>)]},
                                         {sql_double, [4.0, 5.0]}]),
    io:format("~p~n", [Towns]),
    rows(odbc:param_query(Db, "SELECT NAME, ROAD FROM TOWNS WHERE ROAD > ? ORDER BY ROAD", [{sql_double, [3.0]}])),
    ok = odbc:disconnect(Db).
