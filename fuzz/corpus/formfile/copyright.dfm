object frmCopyright: TfrmCopyright
  Left = 538
  Top = 146
  BorderStyle = bsDialog
  Caption = 'Disclaimer'
  ClientHeight = 293
  ClientWidth = 456
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = []
  Position = poScreenCenter
  PixelsPerInch = 96
  TextHeight = 13
  object Memo1: TMemo
    Left = 8
    Top = 8
    Width = 361
    Height = 279
    Lines.Strings = (
      'Vorlix is a harmless joke. It shows a picture of your screen '
      'turned over, and nothing more: it does not change, move or '
      'delete any file, setting or program on your computer, and it '
      'keeps no record of anything it sees. The picture lives only in '
      'memory and is gone when the program ends. Your taskbar is hidden '
      'only while the picture is shown and comes back as soon as you '
      'click or press a key. Whatever it looked like, nothing on your '
      'computer has been turned over. '
      ''
      'This software is provided "as is", without warranty of any '
      'kind, express or implied, including but not limited to the '
      'warranties of merchantability, fitness for a particular purpose '
      'and non-infringement. In no event shall Marbrin Software, Inc. '
      'be liable for any claim, damages or other liability arising '
      'from, out of or in connection with the software or its use. '
      ''
      'You may copy this program and give it away freely, provided that '
      'it is passed on unchanged and complete, with this notice, and '
      'that no charge is made for it. Vorlix is Copyright (C) 2026 '
      'Marbrin Software, Inc. ')
    ReadOnly = True
    ScrollBars = ssVertical
    TabOrder = 0
    TabStop = False
  end
  object btnClose: TButton
    Left = 376
    Top = 8
    Width = 75
    Height = 25
    Cancel = True
    Caption = '&Close'
    Default = True
    ModalResult = 1
    TabOrder = 1
  end
end
