object frmMain: TfrmMain
  Left = 222
  Top = 108
  BorderStyle = bsNone
  ClientHeight = 453
  ClientWidth = 688
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  OnClick = Image1Click
  OnClose = FormClose
  OnCreate = FormCreate
  OnKeyPress = FormKeyPress
  object Image1: TImage
    Left = 0
    Top = 0
    Width = 688
    Height = 453
    Cursor = crHelp
    Align = alClient
    Center = False
    Stretch = False
    OnClick = Image1Click
  end
end
