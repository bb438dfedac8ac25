object frmSplash: TfrmSplash
  Left = 406
  Top = 121
  BorderStyle = bsDialog
  Caption = 'About Vorlix'
  ClientHeight = 267
  ClientWidth = 358
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  FormStyle = fsStayOnTop
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  object Bevel2: TBevel
    Left = 8
    Top = 168
    Width = 134
    Height = 95
    Shape = bsBox
    Style = bsRaised
  end
  object Image1: TImage
    Left = 8
    Top = 13
    Width = 32
    Height = 32
    Hint = 'Vorlix'
    AutoSize = True
    ShowHint = True
    Picture.Resource = 'vorlix.ico'
  end
  object lblVersion: TLabel
    Left = 48
    Top = 8
    Width = 60
    Height = 20
    Caption = 'Vorlix v'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clWindowText
    Font.Height = -16
    Font.Name = 'MS Sans Serif'
    Font.Style = []
  end
  object Bevel1: TBevel
    Left = 8
    Top = 56
    Width = 345
    Height = 9
    Shape = bsTopLine
  end
  object Image2: TImage
    Left = 12
    Top = 172
    Width = 125
    Height = 72
    Cursor = crHandPoint
    Hint = 'Visit company website'
    AutoSize = True
    ShowHint = True
    Transparent = True
    Picture.Resource = 'logo.bmp'
    OnClick = Label4Click
  end
  object Label3: TLabel
    Left = 272
    Top = 16
    Width = 71
    Height = 13
    Caption = 'Published 2026'
  end
  object Label4: TLabel
    Left = 48
    Top = 32
    Width = 88
    Height = 13
    Cursor = crHandPoint
    Hint = 'Company website'
    Caption = 'Marbrin Software, Inc.'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlue
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsUnderline]
    ShowHint = True
    OnClick = Label4Click
  end
  object Label5: TLabel
    Left = 232
    Top = 32
    Width = 116
    Height = 13
    Cursor = crHandPoint
    Hint = 'Support email'
    Caption = 'help@marbrin.example'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlue
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsUnderline]
    ShowHint = True
    OnClick = Label5Click
  end
  object Label6: TLabel
    Left = 10
    Top = 244
    Width = 128
    Height = 13
    Cursor = crHandPoint
    Hint = 'Visit company website'
    Caption = 'www.marbrin.example'
    Font.Charset = DEFAULT_CHARSET
    Font.Color = clBlue
    Font.Height = -11
    Font.Name = 'MS Sans Serif'
    Font.Style = [fsUnderline]
    ShowHint = True
    OnClick = Label4Click
  end
  object Label7: TLabel
    Left = 150
    Top = 168
    Width = 187
    Height = 57
    AutoSize = False
    Caption = 
      'If you would like more free fun software, visit our website. Ma' +
      'rbrin Software has tons of free utilities, screen savers, deskto' +
      'p, security, internet software.'
    WordWrap = True
  end
  object Bevel3: TBevel
    Left = 3
    Top = 160
    Width = 345
    Height = 9
    Shape = bsTopLine
  end
  object Label1: TLabel
    Left = 8
    Top = 72
    Width = 345
    Height = 33
    AutoSize = False
    Caption = 
      'Hope you have enjoyed Vorlix! We are always coming up with new a' +
      'nd exciting ways to liven up your desktop. Let us know what you ' +
      'think?'
    WordWrap = True
  end
  object Label2: TLabel
    Left = 8
    Top = 112
    Width = 345
    Height = 33
    AutoSize = False
    Caption = 
      'Vorlix is a product in a family of Entertainment products create' +
      'd and developed by Marbrin Software. For more software visit our' +
      ' website.'
    WordWrap = True
  end
  object btnClose: TButton
    Left = 268
    Top = 236
    Width = 75
    Height = 25
    Hint = 'Close'
    Cancel = True
    Caption = '&Close'
    Default = True
    ModalResult = 1
    ShowHint = True
    TabOrder = 0
  end
  object btnDisclaimer: TButton
    Left = 160
    Top = 236
    Width = 75
    Height = 25
    Hint = 'Copyright/Disclaimer'
    Caption = '&Disclaimer'
    ShowHint = True
    TabOrder = 1
    OnClick = btnDisclaimerClick
  end
end
