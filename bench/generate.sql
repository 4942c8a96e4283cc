-- Fills OPERATOR with @N@ users: every tenth disabled, keys unique and in no particular order; names
-- of a few mixed Latin and Cyrillic words, or with @LONG@ = 1 long Cyrillic ones (as most installations
-- have them). UTF-8 here; converted to Windows-1251 before it reaches the server.
SET TERM ^;
EXECUTE BLOCK AS
    DECLARE i INTEGER = 0;
    DECLARE k INTEGER;
    DECLARE s VARCHAR(20);
    DECLARE f VARCHAR(60);
BEGIN
    WHILE (i < @N@) DO
    BEGIN
        k = MOD(CAST(i AS BIGINT) * 48271 + 12345, 2147483647);
        IF (@LONG@ = 1) THEN
        BEGIN
            s = DECODE(MOD(k, 8), 0, 'Преображенская', 1, 'Константинов', 2, 'Веселовская', 3, 'Александров',
                       4, 'Бестужева-Рюмина', 5, 'Ярославцев', 6, 'Щербаковская', 'Черемисинов');
            f = s || ' ' || DECODE(MOD(k / 8, 6), 0, 'Анастасия', 1, 'Вячеслав', 2, 'Екатерина', 3, 'Святослав',
                                   4, 'Александра', 'Владимир')
                  || ' ' || DECODE(MOD(k / 48, 4), 0, 'Вячеславовна', 1, 'Александрович', 2, 'Святославовна',
                                   'Владимирович');
        END
        ELSE
        BEGIN
            s = DECODE(MOD(k, 8), 0, 'Иванов', 1, 'Smith', 2, 'Ёлкина', 3, 'Miller', 4, 'Петров',
                       5, 'O''Brien', 6, 'Яковлев', 'Johnson');
            f = s || ' ' || DECODE(MOD(k / 8, 6), 0, 'Анна', 1, 'John', 2, 'Пётр', 3, 'Mary', 4, 'Ольга', 'Alex')
                  || ' ' || DECODE(MOD(k / 48, 4), 0, 'Сергеевич', 1, 'Lee', 2, 'Ивановна', 'Brown');
        END
        INSERT INTO OPERATOR (ID, SHORTNAME, FULLNAME, POSTOFFICEID, ISVALID, INSTALL_SHELL, RUN_EXPLORER,
                              RUN_WIN_SHELL)
        VALUES (CAST(:k AS VARCHAR(20)), :s || MOD(:k, 1000), :f, NULL, IIF(MOD(:i, 10) = 0, 0, 1), 1, 1, 1);
        i = i + 1;
    END
END^
SET TERM ;^
COMMIT;
