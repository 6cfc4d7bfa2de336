program strings;
var
  s: string;
  i: Integer;
begin
  s := '';
  for i := 1 to 1000000 do
    s := s + Chr(65 + i mod 26);
  Writeln(IntToStr(Length(s)) + ' ' + Copy(s, 999990, 10));
end.
