-- Sample users (UTF-8 here; scripts convert it to Windows-1251 before it reaches the server).
INSERT INTO OPERATOR VALUES ('1111', 'Иванов', 'Иванов Иван Иванович', NULL, 1, 1, 1, 1);
INSERT INTO OPERATOR VALUES ('2222', 'Петров', 'Петров Пётр Петрович', NULL, 1, 1, 1, 1);
INSERT INTO OPERATOR VALUES ('3333', 'Admin', 'Administrator', NULL, 1, 1, 1, 1);
INSERT INTO OPERATOR VALUES ('4444', 'Ёлкина', 'Ёлкина Анна Сергеевна', NULL, 0, 1, 1, 1);
INSERT INTO RELAY VALUES (1, '1111');
INSERT INTO STORE_WINDOW VALUES (1, '2222');
COMMIT;
