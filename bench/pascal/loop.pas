program loop;
var
  i, x: Integer;
  s: Int64;
begin
  s := 0;
  x := 0;
  for i := 1 to 10000000 do
  begin
    x := (x * 31 + i) mod 1000003;
    if x mod 3 = 0 then
      s := s + x
    else if x mod 5 = 1 then
      s := s - 1
    else
      s := s xor i;
  end;
  Writeln(IntToStr(s));
end.
