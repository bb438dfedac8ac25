object frmRange: TfrmRange
  Left = -2147483648
  Top = 2147483647
  Width = -2147483649
  Height = 2147483648
end
