<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>VideoDialog</name>
    <message>
        <source>VideoDialog</source>
        <translation>VideoDialog</translation>
    </message>
    <message>
        <source>LINE二维码</source>
        <translation>LINE QR code</translation>
    </message>
    <message>
        <source>TextLabel</source>
        <translation>TextLabel</translation>
    </message>
    <message>
        <source>QQ 3817264509</source>
        <translation>QQ 3817264509</translation>
    </message>
    <message>
        <source>电话</source>
        <translation>Telephone</translation>
    </message>
    <message>
        <source>微信二维码</source>
        <translation>WeChat QR code</translation>
    </message>
    <message>
        <source>复制链接</source>
        <translation>Copy link</translation>
    </message>
    <message>
        <source>勾选不再弹窗</source>
        <translation>Don&apos;t show this again</translation>
    </message>
    <message>
        <source>网页</source>
        <translation>Web page</translation>
    </message>
    <message>
        <source>QQ: 3817264509</source>
        <translation>QQ: 3817264509</translation>
    </message>
    <message>
        <source>TEL: 4006271948</source>
        <translation>TEL: 4006271948</translation>
    </message>
    <message>
        <source>扫描二维码(Scan QR code)</source>
        <translation>Scan the QR code</translation>
    </message>
    <message>
        <source>微信号(WeChat ID):darlomi520</source>
        <translation>WeChat ID: darlomi520</translation>
    </message>
    <message>
        <source>Email: contact@example.com</source>
        <translation>Email: contact@example.com</translation>
    </message>
    <message>
        <source>LINE ID：Zadaravovirovez</source>
        <translation>LINE ID: Zadaravovirovez</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>复制成功</source>
        <translation>Link copied</translation>
    </message>
    <message>
        <source>未能保存此选择，下次启动时不会记住。</source>
        <translation>This choice could not be saved; the next start will not remember it.</translation>
    </message>
</context>
</TS>
