object frmTest: TfrmTest
  Left = -12
  Caption = 'It''s'#169' here'
  Style = [fsBold, fsUnderline]
  Empty = []
  Align = alClient
  Long =
    'first ' +
    'second'
  Lines.Strings = (
    'one'
    ''
    'three)')

  object Child: TLabel
    Top = 7
  end
end
