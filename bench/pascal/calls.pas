program calls;
type
  TVec = record
    x, y, z: Integer;
  end;
  TArr = array[0..3] of Integer;

function step(v: TVec; a: TArr): TVec;
begin
  Result.x := (v.x + a[0]) mod 100003;
  Result.y := (v.y + a[1]) mod 100019;
  Result.z := (v.z + a[2] + a[3]) mod 1000;
end;

var
  v: TVec;
  a: TArr;
  i: Integer;
begin
  v.x := 0; v.y := 0; v.z := 0;
  a[0] := 1; a[1] := 2; a[2] := 3; a[3] := 4;
  for i := 1 to 1000000 do
  begin
    v := step(v, a);
    a[i mod 4] := i mod 7;
  end;
  Writeln(IntToStr(v.x) + ' ' + IntToStr(v.y) + ' ' + IntToStr(v.z));
end.
